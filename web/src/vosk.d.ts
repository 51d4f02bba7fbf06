// Types of vosk.mjs: Korvo BASIC program images and listings, converted by the Vosk converter
// compiled to WebAssembly.

/** What one conversion gives, as the command line would. */
export interface Conversion {
  /**
   * Exactly the file the command line writes: the whole output on a success, a truncated
   * image's partial listing, and empty when it refuses the input.
   */
  output: Uint8Array;
  /** Exactly what it prints on standard output, CR LF included: one character per byte, 0 to 255. */
  console: string;
  /** Its exit status: 0 success, 1 a refused input, 255 the output not stored. */
  status: number;
  /**
   * True exactly when the command line writes the output file, replacing an existing one: on a
   * success, and for a truncated image (status 1, its partial listing kept). False for any
   * refusal, which leaves an existing output as it was.
   */
  kept: boolean;
}

export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

export interface EncodeOptions {
  /** Flags the image as autorun, as the /A switch does. */
  autorun?: boolean;
}

export interface InspectOptions {
  /** Lines (or items) that begin at or beyond this offset are left out. */
  limit?: number;
  /** inspectListing's: 'labelled' for a labelled listing, inspected as its numbered listing. */
  kind?: 'listing' | 'labelled';
  /**
   * Each list of records as one Int32Array: a record's fields in the order of its shape in
   * `format.shapes`, a bool as 1 or 0, a name as its index in the format's list of them.
   */
  packed?: boolean;
  /**
   * With `packed`: lay the lists in this buffer where it has room (and is not far larger than
   * they need), such as the `.buffer` of a list of an earlier result, whose lists it then
   * overwrites; else, or with null, in a new buffer with room to spare, which the next call can
   * be handed. A caller that asks again and again keeps one buffer so.
   */
  into?: ArrayBuffer | null;
}

export type ListingSpanKind =
  | 'lineNumber' | 'separator' | 'keyword' | 'number' | 'dropped' | 'character' | 'unstorable'
  | 'unread' | 'lineFeed' | 'carriageReturn' | 'leftOut' | 'afterEnd' | 'byteOrderMark';

export type LineOutcome = 'stored' | 'leftOut' | 'tooLong' | 'unstorable' | 'programTooLong' | 'notRead';

/** A piece of the listing, [begin, end) in bytes of the file. */
export interface ListingSpan {
  begin: number;
  end: number;
  kind: ListingSpanKind;
  /** lineNumber, number: the number stored; keyword: its code; character, unstorable: the byte. */
  value: number;
}

export interface InspectedLine {
  begin: number;
  end: number;
  number: number;
  outcome: LineOutcome;
  bodySize: number;
  /** Image bytes used once this line is stored, the end marker included. */
  usedAfter: number;
  firstSpan: number;
  spanCount: number;
}

export interface ListingInspection {
  /** Bytes used as the encoder counts them (records and end marker). */
  used: number;
  /** The most a program can use: 7668. */
  limit: number;
  refused: boolean;
  /** The index into `lines` of the line the encoder refuses, or -1. */
  refusedLine: number;
  inspectedEnd: number;
  lines: InspectedLine[];
  /**
   * In order, covering the file (up to inspectedEnd) without a gap; a labelled listing's have
   * gaps where it holds what its numbered listing does not (labels defined, blank rows).
   */
  spans: ListingSpan[];
  /** The strings and remarks of the lines inspected, as the core finds them; `line` indexes `lines`. */
  regions: { begin: number; end: number; kind: 'string' | 'remark'; line: number }[];
}

export type ImageItemKind =
  | 'sscHeader' | 'magic' | 'version' | 'checksum' | 'length' | 'recordLength' | 'lineNumber'
  | 'keyword' | 'number' | 'character' | 'recordEnd' | 'programEnd' | 'cutShort' | 'fill'
  | 'beyond' | 'unused';

export type ImageOutcome = 'notKorvo' | 'headerCut' | 'otherVersion' | 'badChecksum' | 'truncated' | 'complete';

export interface ImageItem {
  begin: number;
  end: number;
  kind: ImageItemKind;
  value: number;
}

export interface ImageRecord {
  begin: number;
  end: number;
  lineNumber: number;
  /** Its line end was reached. */
  complete: boolean;
  firstItem: number;
  itemCount: number;
}

export interface ImageInspection {
  outcome: ImageOutcome;
  sscHeader: boolean;
  /** Where the image's header begins: 0, or 512 behind an ssc header. */
  imageBegin: number;
  headerHeld: number;
  header: { magic: [number, number]; version: number; checksum: number; length: number };
  /** The checksum as the decoder computes it over the covered bytes. */
  computedChecksum: number;
  /** The computed checksum is the one the header holds; false where the walk stops before it. */
  checksumMatches: boolean;
  autorun: boolean;
  /** The length field without the autorun flag. */
  covered: number;
  /** The walk stopped at the limit given. */
  cut: boolean;
  /** In order, covering the file (up to the limit) without a gap. */
  items: ImageItem[];
  records: ImageRecord[];
}

/** An inspection with the `packed` option: its lists of records packed in Int32Arrays. */
export type PackedListingInspection = Omit<ListingInspection, 'lines' | 'spans' | 'regions'> & { lines: Int32Array; spans: Int32Array; regions: Int32Array };
export type PackedImageInspection = Omit<ImageInspection, 'items' | 'records'> & { items: Int32Array; records: Int32Array };

export type DiagnosticKind =
  | 'missing-target' | 'duplicate-line' | 'out-of-order' | 'dropped-text' | 'wrapped-number'
  | 'carriage-return' | 'left-out' | 'refused' | 'no-line-number' | 'leading-blank'
  | 'after-end-mark' | 'keyword-in-name' | 'label' | 'more';

export type Severity = 'error' | 'warning' | 'information';

/** One finding of a check; see the package README for each kind. */
export interface Diagnostic {
  kind: DiagnosticKind;
  severity: Severity;
  /** The program line number as stored (0 to 65535); -1 where it is about no line (an image's header, `more`). */
  line: number;
  /** The bytes of the file it is about, [begin, end). */
  begin: number;
  end: number;
  /** In plain words; for `refused`, exactly what the command line prints. */
  message: string;
  /** The number token's stored value, for a diagnostic about one (missing-target, wrapped-number of a token, dropped-text). */
  target?: number;
}

/**
 * A line of the program model: one stored, or (`inProgram` false) one behind the line the
 * encoder refuses, which a target may still name. Offsets count bytes of the file checked.
 */
export interface ProgramLine {
  /** The line without its line feed; in an image, its record. */
  begin: number;
  end: number;
  /** What renumbering replaces: the digits (and a minus sign before them); an image's two bytes. */
  numberBegin: number;
  numberEnd: number;
  /** As stored, 0 to 65535; `written` as read, of which `number` is the low 16 bits. */
  number: number;
  written: number;
  inProgram: boolean;
  /** A jump to its number reaches this line: no earlier line has it. */
  first: boolean;
  /** Its number is read behind the blanks it begins with, and stored again as text. */
  leadingBlank: boolean;
  /** The targets that stand in it: `targets[firstTarget]` on, `targetCount` of them. */
  firstTarget: number;
  targetCount: number;
  /** The targets that name it: `jumps[firstJump]` on, `jumpCount` of them, in file order. */
  firstJump: number;
  jumpCount: number;
  /** Where its number field ends (the first blank). */
  fieldEnd: number;
}

export type Standing = 'code' | 'string' | 'remark';

/** A number token: digits that goto, gosub, restore or then take as a line number. */
export interface ProgramTarget {
  /** Its digits; in an image, the token byte and its two bytes. */
  begin: number;
  end: number;
  /** As stored. */
  value: number;
  /** The line it stands in, an index into `lines`. */
  line: number;
  /** The line it names (the first with its number), an index into `lines`, or -1 for none. */
  names: number;
  standing: Standing;
  /** Where the name its digits stand in begins (the G of G1); `begin` where they stand in none. */
  nameBegin: number;
  /** The text it takes behind its digits, not stored (empty where none). */
  droppedBegin: number;
  droppedEnd: number;
  /** The text an earlier target of its keyword took, which it follows (empty where none). */
  swallowedBegin: number;
  swallowedEnd: number;
  /** The numbers listed behind it with commas (ON I GOTO 10,20), which the image does not store. */
  listedCount: number;
}

export type UnstoredKind = 'carriageReturns' | 'fieldRest' | 'noNumber' | 'leftOut' | 'afterEndMark' | 'byteOrderMark';

/**
 * What a program is, found once by the core with the check: the page's jumps, F12 and the
 * check agree because they read the same model. Its lists are bounded whatever the file's size.
 */
export interface ProgramModel<List = never> {
  /** The image bytes the program needs (records and end marker), of `limit`. */
  used: number;
  limit: number;
  refused: boolean;
  lines: [List] extends [never] ? ProgramLine[] : List;
  targets: [List] extends [never] ? ProgramTarget[] : List;
  /** The targets (indexes) grouped by the line they name; see ProgramLine.firstJump. */
  jumps: [List] extends [never] ? { target: number }[] : List;
  listed: [List] extends [never] ? { begin: number; end: number; value: number; target: number; names: number }[] : List;
  unstored: [List] extends [never] ? { begin: number; end: number; kind: UnstoredKind; line: number; number: number; count: number }[] : List;
  /** The string literals and remarks of the stored lines, as the encoder's reading of the line finds them. */
  regions: [List] extends [never] ? { begin: number; end: number; kind: 'string' | 'remark'; line: number }[] : List;
}

export interface CheckResult {
  kind: 'listing' | 'image' | 'labelled';
  /**
   * In file order; empty for a clean program. At most 10,000, then one of kind `more`. For a
   * labelled listing: what numbering refuses first (kind `label`), then the numbered listing's
   * diagnostics, each at its place in the labelled listing.
   */
  diagnostics: Diagnostic[];
  /**
   * The model the check was read from; with `packed`, its lists as Int32Arrays laid out by
   * `format.shapes`. A labelled listing's is the numbered listing's, its places in the labelled
   * listing: a target written `@name` stands where the name does.
   */
  program: ProgramModel;
  /** A labelled listing's labels (none for another kind): `begin`/`end` where `@name` is defined. */
  labels: LabelDefinition[];
  /** Where each label stands for its line's number; `label` indexes `labels`. */
  labelUses: { begin: number; end: number; label: number }[];
}

export interface LabelDefinition {
  /** As first written, without the @. */
  name: string;
  /** The number of the line it names. */
  number: number;
  begin: number;
  end: number;
  /** The places where it stands for the number. */
  uses: number;
}

export interface PackedCheckResult extends Omit<CheckResult, 'program' | 'labelUses'> {
  program: ProgramModel<Int32Array>;
  labelUses: Int32Array;
}

export interface CheckOptions {
  /**
   * The kind the file is taken for; as detectKind() takes it when not given (never 'labelled':
   * a labelled listing is told by its name, *.lbas). A TypeError for anything else.
   */
  kind?: 'image' | 'listing' | 'labelled';
}

export interface RenumberOptions {
  /** The kind the file is taken for; as detectKind() takes it when not given. A TypeError for anything else. */
  kind?: 'image' | 'listing';
  /** The first line's new number, 0 to 65535; 10 when not given. */
  start?: number;
  /** From one line to the next, 1 to 65535 (0 is refused); 10 when not given. */
  step?: number;
  /** A target that names no line is left as it is instead of refusing; a TypeError for anything but a boolean. */
  keepMissing?: boolean;
}

export interface RenumberResult {
  /** The file renumbered, of the kind given; empty when refused. */
  output: Uint8Array;
  /** 0: renumbered; 1: refused, nothing produced. */
  status: number;
  /** What was done, or why not, naming the lines; a file that does not convert gives the command line's message. */
  message: string;
  /** Each stored line's number before and after, in order; empty when refused. */
  lines: { from: number; to: number }[];
  /**
   * What changed, in file order, none overlapping: the bytes [begin, end) of the file given are
   * replaced by `text` (one character a byte). `output` is the file with them applied; an editor
   * applies them as one change. Empty when refused or when nothing changes.
   */
  edits: { begin: number; end: number; text: string }[];
}

export interface NumberOptions {
  /** The first line's number, 0 to 65535; 10 when not given. */
  start?: number;
  /** From one line to the next, 1 to 65535; 10 when not given. A RangeError for anything else. */
  step?: number;
}

export interface NumberResult {
  /** The numbered listing, every byte but the labels and the numbers as written; empty when refused. */
  output: Uint8Array;
  /** 0: numbered; 1: refused, nothing produced. */
  status: number;
  /** Why not, with the row and column of the first error ("Row 3, column 10: ..."); empty when numbered. */
  message: string;
  /** Each line of the numbered listing: the row it comes from (from 1) and its number. */
  lines: { row: number; number: number }[];
  /** The labels and the numbers of the lines they name. */
  labels: { name: string; number: number }[];
  /** Each refusal with where it is: the bytes [begin, end), row and column from 1. */
  errors: { begin: number; end: number; row: number; column: number; message: string }[];
}

export interface LabelOptions extends NumberOptions {
  /** The kind the file is taken for; as detectKind() takes it when not given. */
  kind?: 'image' | 'listing';
}

export interface LabelResult {
  /** The labelled listing; numbered with the same start and step it gives the listing back. Empty when refused. */
  output: Uint8Array;
  /** 0: labelled; 1: refused, nothing produced. */
  status: number;
  /** Why not, naming the row; empty when labelled. */
  message: string;
  /** The labels made, and how many of them are named from a remark. */
  labels: number;
  fromRemarks: number;
}

/** The flat records that the inspections, the check and renumber cross from the core in. */
export type ShapeName =
  | 'listing' | 'line' | 'span' | 'image' | 'item' | 'record' | 'check' | 'diagnostic'
  | 'renumber' | 'lineMap' | 'edit' | 'programLine' | 'programTarget' | 'jump' | 'listedNumber'
  | 'unstored' | 'region' | 'label' | 'labelUse' | 'numberResult' | 'numberedRow' | 'labelError'
  | 'labelResult';

/**
 * A field of a flat record: its name (a path, "header.version", for a field of a field) and its
 * type: 'number', 'bool', 'optional' (a number, left out where it is -1), 'text' (where it begins
 * in the result's text, and its length), the name of the format's list whose names its value
 * indexes ('lineOutcomes', ...), or the shape of the records of a list ('line', ...).
 */
export type ShapeField = readonly [name: string, type: string];

/**
 * Every call throws a RangeError, and leaves the module as it was, for an input larger than
 * `format.inputLimits` gives for it: the memory the module may grow to could not take it.
 */
export interface Vosk {
  /** Operation t: an image file (with or without an ssc header) to a listing. */
  decode(image: Bytes): Conversion;
  /** Operation b: a listing file to an 8192-byte image. */
  encode(listing: Bytes, options?: EncodeOptions): Conversion;
  /**
   * 'image' when the file starts with the magic, directly or behind an ssc header. With `size`,
   * `file` is the first bytes of a file of that size (`format.detectBytes` of them suffice).
   */
  detectKind(file: Bytes, options?: { size?: number }): 'image' | 'listing';
  inspectListing(listing: Bytes, options: InspectOptions & { packed: true }): PackedListingInspection;
  inspectListing(listing: Bytes, options?: InspectOptions): ListingInspection;
  inspectImage(image: Bytes, options: InspectOptions & { packed: true }): PackedImageInspection;
  inspectImage(image: Bytes, options?: InspectOptions): ImageInspection;
  /** The diagnostics of a listing or an image (told apart as detectKind does), and the program model they are read from. */
  check(file: Bytes, options: CheckOptions & { packed: true; into?: ArrayBuffer | null }): PackedCheckResult;
  check(file: Bytes, options?: CheckOptions & { packed?: boolean }): CheckResult;
  /**
   * Numbers the lines of a listing or an image anew and changes every line-number argument to
   * match. Throws a RangeError for a start or step that is not an integer from 0 to 65535.
   */
  renumber(file: Bytes, options?: RenumberOptions): RenumberResult;
  /**
   * Numbers a labelled listing: rows without a number get the last one's and the step, `@name`
   * stands for a label's line where the encoder takes a line number. Refused, with the row and
   * column, for a label used and not defined, defined twice or naming no line, a number past
   * 65535 and a kept number out of order.
   */
  number(listing: Bytes, options?: NumberOptions): NumberResult;
  /**
   * A listing or an image as a labelled listing: a label for each line a jump names (from the
   * remark the line begins with, else `@line` and its number), `@name` for the jumps, and no
   * number where numbering gives it back.
   */
  label(file: Bytes, options?: LabelOptions): LabelResult;
  /**
   * The listing of the records that a damaged image holds (a checksum that does not match, a
   * length that covers too much or too little, a cut), read as decode reads them but on past the
   * checksum, its lines ending in line feeds alone; empty where no record can be read. For
   * mending an image: unverified, and decode's verdict on the file stands.
   */
  salvage(image: Bytes): Uint8Array;
  /** The text of a keyword code, or null for a byte that stands for itself. */
  keywordText(code: number): string | null;
  /** True for the keyword codes after which digits become a number token. */
  takesLineNumber(code: number): boolean;
  /** The bytes the module's WebAssembly memory holds now; it grows for a large input and never shrinks. */
  memoryBytes(): number;
  readonly format: {
    imageSize: number;
    sscHeaderSize: number;
    headerSize: number;
    programBytes: number;
    maxBodySize: number;
    /** A record's bytes besides its body: length byte, line number, line end. */
    recordOverhead: number;
    formatVersion: string;
    /** The two bytes an image starts with, as text. */
    magic: string;
    /** The byte before a number token's two bytes, low byte first. */
    numberToken: number;
    /** How many of a file's first bytes detectKind needs, given the file's size. */
    detectBytes: number;
    /** The largest input, in bytes, that each call takes; an inspection with a limit takes more. */
    inputLimits: Readonly<Record<'decode' | 'encode' | 'detectKind' | 'inspectListing' | 'inspectImage' | 'check' | 'renumber' | 'salvage' | 'number' | 'label', number>>;
    /** The header's fields in file order; offsets count from the image's start. */
    headerFields: readonly { name: string; offset: number; size: number }[];
    /** The names of the kinds, in the order of the core's own lists. */
    listingSpanKinds: readonly ListingSpanKind[];
    lineOutcomes: readonly LineOutcome[];
    imageItemKinds: readonly ImageItemKind[];
    imageOutcomes: readonly ImageOutcome[];
    diagnosticKinds: readonly DiagnosticKind[];
    severities: readonly Severity[];
    fileKinds: readonly ('image' | 'listing')[];
    standings: readonly Standing[];
    unstoredKinds: readonly UnstoredKind[];
    /** Each flat record's fields, in the order the core hands them over. */
    shapes: Readonly<Record<ShapeName, readonly ShapeField[]>>;
  };
}

/** Starts the converter. Works in browsers, in Web Workers and under node. */
export function createVosk(): Promise<Vosk>;
export default createVosk;
