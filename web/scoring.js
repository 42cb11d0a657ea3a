// The mark of an attempt, exactly as the editor computes it: right / count in 64-bit extended
// precision, times 100, each step rounded to nearest with ties to even, then to an integer.
// Plain doubles get the halves wrong (109 of 200), so the 64-bit significand is kept in two
// 32-bit halves of exact integers. Loads as a classic script and defines ExamoraScoring.
(function (root) {
  "use strict";
  const WORD = 4294967296; // 2^32
  const TOP_HALF = 2147483648; // 2^31

  // [hi, lo, shift]: (hi * 2^32 + lo) / 2^shift with the top bit of hi set.
  function roundNearestEven(hi, lo, shift, dropped) {
    if (dropped > 0 || (dropped === 0 && lo % 2 === 1)) {
      lo += 1;
      if (lo === WORD) {
        lo = 0;
        hi += 1;
        if (hi === WORD) {
          hi = TOP_HALF;
          shift -= 1;
        }
      }
    }
    return [hi, lo, shift];
  }

  function compare(a, b) {
    return a < b ? -1 : a > b ? 1 : 0;
  }

  function divide(numerator, denominator) {
    let shift = 63;
    let remainder = numerator;
    while (remainder < denominator) {
      remainder *= 2;
      shift += 1;
    }
    let hi = 0;
    let lo = 0;
    for (let bit = 0; bit < 64; bit += 1) {
      hi = hi * 2 + (lo >= TOP_HALF ? 1 : 0);
      lo = (lo * 2) % WORD;
      if (remainder >= denominator) {
        lo += 1;
        remainder -= denominator;
      }
      remainder *= 2;
    }
    return roundNearestEven(hi, lo, shift, compare(remainder, denominator));
  }

  function multiply(value, factor) {
    const [hi, lo, shift] = value;
    const low = lo * factor;
    const middle = hi * factor + Math.floor(low / WORD);
    const high = Math.floor(middle / WORD);
    const restHi = middle % WORD;
    const restLo = low % WORD;
    let dropped = 0;
    while (Math.floor(high / 2 ** dropped) > 0) dropped += 1;
    if (dropped === 0) return [restHi, restLo, shift];
    const unit = 2 ** dropped;
    const keptHi = high * (WORD / unit) + Math.floor(restHi / unit);
    const keptLo = (restHi % unit) * (WORD / unit) + Math.floor(restLo / unit);
    return roundNearestEven(keptHi, keptLo, shift - dropped, compare(restLo % unit, unit / 2));
  }

  // Nearest integer, ties to even; a percentage keeps at least 33 fraction bits.
  function roundToInteger(value) {
    const [hi, lo, shift] = value;
    if (shift > 64) return 0;
    if (shift === 64) return hi > TOP_HALF || (hi === TOP_HALF && lo > 0) ? 1 : 0;
    const unit = 2 ** (shift - 32);
    const integer = Math.floor(hi / unit);
    const fraction = compare(hi % unit, unit / 2) || compare(lo, 0);
    const up = fraction > 0 || (fraction === 0 && integer % 2 === 1);
    return integer + (up ? 1 : 0);
  }

  function roundedPercent(right, count) {
    if (right <= 0 || count <= 0) return 0;
    return roundToInteger(multiply(divide(right, count), 100));
  }

  function mark(right, count) {
    if (count <= 0) return 0;
    const p = roundedPercent(right, count);
    if (p < 0 || p > 100) return 0;
    if (p >= 96) return 10;
    if (p >= 85) return 9;
    return Math.floor((p + 5) / 10);
  }

  // «вопрос» agreeing with a number: 1 вопрос, 2 вопроса, 5 вопросов, 11 вопросов, 21 вопрос.
  function questionWord(count) {
    const a = count % 100;
    const b = a % 10;
    if (a >= 11 && a <= 19) return "вопросов";
    if (b === 1) return "вопрос";
    if (b >= 2 && b <= 4) return "вопроса";
    return "вопросов";
  }

  // Right when exactly the right answers are checked.
  function isRight(rights, checked) {
    if (rights.length !== checked.length) return false;
    const wanted = new Set(rights);
    return checked.every((index) => wanted.has(index));
  }

  root.ExamoraScoring = { roundedPercent, mark, questionWord, isRight };
})(typeof globalThis !== "undefined" ? globalThis : this);
