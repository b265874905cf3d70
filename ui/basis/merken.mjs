// The remembered options in local storage, under "quarn." and the option's
// name as JSON text; an unreadable value gives the default, a failed write
// is silent.

export const merken = {
  lies(name, standard) {
    try {
      const w = window.localStorage.getItem("quarn." + name);
      if (w === null) return standard;
      return JSON.parse(w);
    } catch (_) {
      return standard;
    }
  },
  schreib(name, wert) {
    try {
      window.localStorage.setItem("quarn." + name, JSON.stringify(wert));
    } catch (_) {
      // full or switched off: the option is simply not remembered
    }
  },
};
