// The page's conversions, run away from its main thread. Each message names a job; the answer
// carries the same id.
const started = performance.now();
const ready = createVoskCore().then((core) => voskApi(core));

// Everything the page shows of one file: the conversion as the command line runs it, and the
// inspection of both the listing and the image, whichever side each is on.
function convertFile(vosk, message) {
  const bytes = new Uint8Array(message.bytes);
  const detected = vosk.detectKind(bytes);
  const kind = message.kind === 'image' || message.kind === 'listing' ? message.kind : detected;
  const limit = { limit: message.viewLimit };
  const began = performance.now();
  let result;
  if (kind === 'image') {
    const conversion = vosk.decode(bytes);
    result = {
      kind, detected, conversion,
      image: vosk.inspectImage(bytes, { limit: message.byteLimit }),
      listing: vosk.inspectListing(conversion.output, limit),
    };
  } else {
    const conversion = vosk.encode(bytes, { autorun: message.autorun });
    result = {
      kind, detected, conversion,
      listing: vosk.inspectListing(bytes, limit),
      image: conversion.status === 0 ? vosk.inspectImage(conversion.output) : null,
    };
  }
  result.milliseconds = performance.now() - began;
  result.size = bytes.length;
  return result;
}

scope.onmessage = (event) => {
  const message = event.data;
  ready.then((vosk) => {
    const result = convertFile(vosk, message);
    scope.postMessage({ id: message.id, result }, [result.conversion.output.buffer]);
  }).catch((error) => {
    scope.postMessage({ id: message.id, error: String(error && error.message || error) });
  });
};

ready.then((vosk) => {
  scope.postMessage({ ready: true, milliseconds: performance.now() - started, format: vosk.format });
}, (error) => {
  scope.postMessage({ ready: false, error: String(error && error.message || error) });
});
