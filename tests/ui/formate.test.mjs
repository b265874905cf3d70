// Sizes, numbers, dates and durations in both languages.
import test from "node:test";
import assert from "node:assert/strict";
import { anteilProzent, datum, dauer, groesse, prozentText, zahl } from "../../ui/basis/formate.mjs";
import { spracheSetzen } from "../../ui/basis/texte.mjs";

function inSprache(s, f) {
  spracheSetzen(s);
  f();
}

test("sizes in units of 1024", () => {
  const faelle = [
    // value, German, English
    [0, "0 Bytes", "0 Bytes"],
    [1, "1 Bytes", "1 Byte"],
    [2, "2 Bytes", "2 Bytes"],
    [1023, "1.023 Bytes", "1,023 Bytes"],
    [1024, "1,00 KB", "1.00 KB"],
    [1536, "1,50 KB", "1.50 KB"],
    [10 * 1024, "10,0 KB", "10.0 KB"],
    [99.94 * 1024, "99,9 KB", "99.9 KB"],
    [1048576 * 123.4, "123 MB", "123 MB"],
    [1023 * 1024, "1.023 KB", "1,023 KB"],
    [1610612736, "1,50 GB", "1.50 GB"],
    [2 ** 40, "1,00 TB", "1.00 TB"],
    [2 ** 50, "1,00 PB", "1.00 PB"],
    [2 ** 60, "1.024 PB", "1,024 PB"], // PB is the last unit
    ["2048", "2,00 KB", "2.00 KB"],
    ["abc", "0 Bytes", "0 Bytes"],
    [NaN, "0 Bytes", "0 Bytes"],
    [null, "0 Bytes", "0 Bytes"],
    [undefined, "0 Bytes", "0 Bytes"],
    [Infinity, "0 Bytes", "0 Bytes"],
  ];
  for (const [v, de, en] of faelle) {
    inSprache("de", () => assert.equal(groesse(v), de, "de " + v));
    inSprache("en", () => assert.equal(groesse(v), en, "en " + v));
  }
});

test("numbers in the language's grouping; anything else is 0", () => {
  const faelle = [
    [0, "0", "0"],
    [1234, "1.234", "1,234"],
    [1234567, "1.234.567", "1,234,567"],
    ["12", "12", "12"],
    ["x", "0", "0"],
    [undefined, "0", "0"],
    [{}, "0", "0"],
  ];
  for (const [v, de, en] of faelle) {
    inSprache("de", () => assert.equal(zahl(v), de));
    inSprache("en", () => assert.equal(zahl(v), en));
  }
});

test("dates: four-digit year, two-digit month and day, the language's order", () => {
  // Noon UTC keeps the day the same in every time zone within ±11 hours.
  const ms = Date.UTC(2024, 11, 31, 12);
  inSprache("de", () => {
    assert.equal(datum(ms), "31.12.2024");
    assert.equal(datum(Date.UTC(2003, 0, 5, 12)), "05.01.2003");
    assert.equal(datum(0), "");
    assert.equal(datum(-5), "");
    assert.equal(datum(undefined), "");
  });
  inSprache("en", () => {
    assert.equal(datum(ms), "12/31/2024");
    assert.equal(datum(Date.UTC(2003, 0, 5, 12)), "01/05/2003");
  });
});

test("durations", () => {
  const faelle = [
    [0, "0 s", "0 s"],
    [0.123, "0,12 s", "0.12 s"],
    [0.5, "0,5 s", "0.5 s"],
    [1, "1 s", "1 s"],
    [12.34, "12,3 s", "12.3 s"],
    [59.94, "59,9 s", "59.9 s"],
    [60, "1 min 0 s", "1 min 0 s"],
    [75.2, "1 min 15 s", "1 min 15 s"],
    [119.6, "2 min 0 s", "2 min 0 s"],
    [3725, "62 min 5 s", "62 min 5 s"],
    [null, "0 s", "0 s"],
  ];
  for (const [v, de, en] of faelle) {
    inSprache("de", () => assert.equal(dauer(v), de, "de " + v));
    inSprache("en", () => assert.equal(dauer(v), en, "en " + v));
  }
});

test("shares: one decimal at most", () => {
  inSprache("de", () => {
    assert.equal(prozentText(anteilProzent(1)), "100 %");
    assert.equal(prozentText(anteilProzent(0.12345)), "12,3 %");
    assert.equal(prozentText(anteilProzent(0)), "0 %");
  });
  inSprache("en", () => assert.equal(prozentText(anteilProzent(0.5)), "50 %"));
});
