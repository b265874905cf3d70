// A small WebDriver client over fetch: enough to drive WebKit's MiniBrowser
// through WebKitWebDriver without a package.
"use strict";
const { spawn, execFileSync } = require("node:child_process");
const net = require("node:net");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const MINIBROWSER = ["/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", "/usr/libexec/webkit2gtk-4.1/MiniBrowser"].find((p) =>
  fs.existsSync(p)
);

function vorhanden() {
  try {
    execFileSync("sh", ["-c", "command -v WebKitWebDriver"], { stdio: "ignore" });
  } catch (_) {
    return "WebKitWebDriver is not installed";
  }
  if (!MINIBROWSER) return "WebKit's MiniBrowser is not installed";
  if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) return "no display (run under xvfb-run)";
  return "";
}

function freierPort() {
  return new Promise((ja, nein) => {
    const s = net.createServer();
    s.once("error", nein);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => ja(port));
    });
  });
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// Starts WebKitWebDriver on a free port and waits until it answers.
async function treiberStarten() {
  const port = await freierPort();
  // The browser keeps its local storage and caches in a home of its own.
  const home = fs.mkdtempSync(path.join(process.env.TMPDIR || os.tmpdir(), "quarn-webkit-home-"));
  // Skia paints on the CPU: its painting threads over Mesa's software GL
  // crashed the web process now and then on a loaded machine (a segfault of
  // SkiaGPUWorker in swrast_dri.so), which ended the whole session.
  const env = { ...process.env, HOME: home, WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1" };
  for (const [k, d] of [["XDG_DATA_HOME", ".local/share"], ["XDG_CONFIG_HOME", ".config"], ["XDG_CACHE_HOME", ".cache"], ["XDG_STATE_HOME", ".local/state"]]) {
    env[k] = path.join(home, d);
    fs.mkdirSync(env[k], { recursive: true });
  }
  const treiber = spawn("WebKitWebDriver", ["--port=" + port, "--host=127.0.0.1"], { stdio: "ignore", detached: true, env });
  const basis = "http://127.0.0.1:" + port;
  const bis = Date.now() + 20000;
  for (;;) {
    try {
      if ((await fetch(basis + "/status")).ok) break;
    } catch (_) {
      // not listening yet
    }
    if (Date.now() > bis) throw new Error("WebKitWebDriver did not start");
    await new Promise((r) => setTimeout(r, 50));
  }
  return { treiber, home, basis };
}

async function sitzung() {
  const { treiber, home, basis } = await treiberStarten();
  async function befehl(methode, pfad, koerper) {
    const r = await fetch(basis + pfad, {
      method: methode,
      headers: { "content-type": "application/json" },
      body: koerper === undefined ? undefined : JSON.stringify(koerper),
    });
    const j = await r.json();
    if (!r.ok) throw new Error(methode + " " + pfad + ": " + JSON.stringify(j.value));
    return j.value;
  }
  const s = await befehl("POST", "/session", {
    capabilities: {
      alwaysMatch: { browserName: "MiniBrowser", "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] } },
    },
  });
  const id = s.sessionId;
  const p = "/session/" + id;
  return {
    oeffnen: (url) => befehl("POST", p + "/url", { url }),
    skript: (text, ...args) => befehl("POST", p + "/execute/sync", { script: text, args }),
    // `text` ends by calling arguments[arguments.length - 1] with the result.
    warteSkript: (text, ...args) => befehl("POST", p + "/execute/async", { script: text, args }),
    fenster: (w, h) => befehl("POST", p + "/window/rect", { width: w, height: h }),
    element,
    // A virtual list may draw its rows anew between finding one and clicking
    // it; the row is then found again, as a person would see it again.
    async klick(css) {
      for (let versuch = 1; ; versuch++) {
        try {
          return await befehl("POST", p + "/element/" + (await element(css)) + "/click", {});
        } catch (e) {
          if (versuch >= 5 || !String(e.message).includes("stale element reference")) throw e;
          await new Promise((r) => setTimeout(r, 20));
        }
      }
    },
    tasten: (elementId, text) => befehl("POST", p + "/element/" + elementId + "/value", { text }),
    bild: () => befehl("GET", p + "/screenshot"),
    aktionen: (actions) => befehl("POST", p + "/actions", { actions }),
    async ende() {
      try {
        await befehl("DELETE", p);
      } catch (_) {
        // already gone
      }
      try {
        process.kill(-treiber.pid, "SIGTERM");
      } catch (_) {
        // already gone
      }
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
  async function element(css) {
    const e = await befehl("POST", p + "/element", { using: "css selector", value: css });
    return e[ELEMENT];
  }
}

module.exports = { vorhanden, sitzung, ELEMENT };
