/**
 * Starts the converter: compiles its WebAssembly and returns the functions over it.
 * @returns {Promise<import('./vosk').Vosk>}
 */
export async function createVosk() {
  const core = await createVoskCore();
  return voskApi(core);
}

export default createVosk;
