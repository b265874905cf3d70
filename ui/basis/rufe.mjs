// Calls to the back end through the shell's bridge (window.__QUARN__, an
// injected classic script), and when each command's latest answer arrived,
// so that timings can start from an answer rather than from its request.

// Command name -> performance.now() of its latest answer or rejection.
export const zuletzt = new Map();

export function rufe(name, args) {
  const b = typeof window !== "undefined" ? window.__QUARN__ : undefined;
  if (!b || typeof b.rufe !== "function") return Promise.reject("keine_verbindung");
  let p;
  try {
    p = Promise.resolve(b.rufe(name, args || {}));
  } catch (e) {
    return Promise.reject(String(e));
  }
  const angekommen = () => zuletzt.set(name, typeof performance !== "undefined" ? performance.now() : Date.now());
  return p.then(
    (v) => {
      angekommen();
      return v;
    },
    (e) => {
      angekommen();
      throw e;
    }
  );
}
