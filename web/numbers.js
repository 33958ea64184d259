// Numbers as the page prints them, for the page's table and heatmap and for
// the worker's CSV: one function whose source text the worker is also built
// from (see worker.js), so that both print every value alike.
//
// A value's text is the shortest of printf's %.15g, %.16g and %.17g that
// reads back to the same double, as the command-line program prints it
// ("0.1", "1e+05", "-0", "inf", "-inf"). A NaN is "NaN" wherever the page
// shows a value, the spelling of JavaScript and of pandas' tables, which a
// reader takes for "no value" rather than a blank cell that looks unfilled;
// in the CSV a NaN is an empty field, the file's missing value, as the
// command-line program writes it and as the page, pandas and R read it back.
function duostatNumbers() {
    "use strict";

    // printf's %.<precision>g of a finite double.
    function formatG(value, precision) {
        if (value === 0) return Object.is(value, -0) ? "-0" : "0";
        const [mantissa, exponentText] = value.toExponential(precision - 1).split("e");
        const exponent = Number(exponentText);
        const trim = (text) => (text.includes(".") ? text.replace(/0+$/, "").replace(/\.$/, "") : text);
        if (exponent < -4 || exponent >= precision) {
            return `${trim(mantissa)}e${exponent < 0 ? "-" : "+"}${String(Math.abs(exponent)).padStart(2, "0")}`;
        }
        return trim(value.toFixed(precision - 1 - exponent));
    }

    function numberText(value) {
        if (Number.isNaN(value)) return "NaN";
        if (value === Infinity) return "inf";
        if (value === -Infinity) return "-inf";
        for (let precision = 15; precision < 17; ++precision) {
            const text = formatG(value, precision);
            if (Object.is(Number(text), value)) return text;
        }
        return formatG(value, 17);
    }

    const csvField = (value) => (Number.isNaN(value) ? "" : numberText(value));

    return Object.freeze({numberText, csvField});
}
