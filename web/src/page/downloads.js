// Downloads: a link offers a file of bytes. The Blob and its URL are made once the frame that
// shows the link is painted, or at once when the link is used before that.

/** `fn` in a task of its own once the next frame is painted. */
export const afterPaint = (fn) => requestAnimationFrame(() => setTimeout(fn, 0));

// A download link is shown with its result; the file behind it (a Blob and its URL) is made
// once the frame is painted, or at once when the link is used before that: not in the frame of
// every result while the listing is typed. Until then it keeps the file of the result before.
const offers = new Map();   // link: { url, pending (bytes not yet made a file) }
export function offerDownload(link, bytes, name, text) {
  let offer = offers.get(link);
  if (!offer) {
    offer = { url: null, pending: null };
    offers.set(link, offer);
    link.addEventListener('click', () => fileOf(link), { capture: true });
  }
  if (!bytes) {
    if (offer.url) URL.revokeObjectURL(offer.url);
    offer.url = null;
    offer.pending = null;
    link.hidden = true;
    link.removeAttribute('href');
    return;
  }
  if (!offer.pending) afterPaint(() => fileOf(link));
  offer.pending = bytes;
  link.download = name;
  link.textContent = text || `Download ${name}`;
  link.hidden = false;
}
export function fileOf(link) {
  const offer = offers.get(link);
  if (!offer || !offer.pending) return;
  const old = offer.url;
  offer.url = URL.createObjectURL(new Blob([offer.pending], { type: 'application/octet-stream' }));
  offer.pending = null;
  link.href = offer.url;
  if (old) URL.revokeObjectURL(old);
}
