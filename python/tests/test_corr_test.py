"""duostat.corr_test against R: every pair's r, n, p and Pearson's interval
against cor.test on the complete pairs, and the adjusted p-values against
p.adjust given the same p-values (bit for bit: the same operations in the
same order). R (Rscript) is run as an oracle when it is installed; the
tests that need it are skipped otherwise.

Needs NumPy and pandas (skipped without them, failing instead with
DUOSTAT_TEST_REQUIRE_NUMPY=1).
"""

import os
import random
import shutil
import subprocess
import tempfile
import unittest

import duostat
from oracle import bits, numpy, pandas

NAN = float("nan")
RSCRIPT = shutil.which("Rscript")


def setUpModule():
    if os.environ.get("DUOSTAT_TEST_REQUIRE_NUMPY") == "1" and (numpy is None or pandas is None):
        raise RuntimeError("DUOSTAT_TEST_REQUIRE_NUMPY=1, but NumPy or pandas cannot be imported")


def frame():
    """Five columns of 30 rows: related, independent, tied (five levels), with gaps, and short."""
    generator = random.Random(61)
    rows = 30
    base = [generator.gauss(0.0, 1.0) for _ in range(rows)]
    return pandas.DataFrame({
        "base": base,
        "related": [b * 0.6 + generator.gauss(0.0, 0.8) for b in base],
        "levels": [float(generator.randint(1, 5)) for _ in range(rows)],
        "gaps": [NAN if i % 4 == 1 else b - generator.gauss(0.0, 1.5) for i, b in enumerate(base)],
        "short": [generator.gauss(0.0, 1.0) if i < 5 else NAN for i in range(rows)],
    })


def run_r(script, *files):
    result = subprocess.run([RSCRIPT, "--vanilla", "-e", script, *files], capture_output=True, text=True,
                            timeout=120)
    if result.returncode != 0:
        raise AssertionError("Rscript failed:\n" + result.stderr)
    return [line.split() for line in result.stdout.splitlines() if line.strip()]


def number(text):
    return NAN if text in ("NA", "NaN") else float(text)


# For each pair a < b of the CSV's columns: the complete pairs' count and
# cor.test's estimate, p-value and (Pearson) interval, at the level given.
PAIR_TESTS = r"""
arguments <- commandArgs(trailingOnly = TRUE)
data <- read.csv(arguments[1])
level <- as.numeric(arguments[2])
method <- arguments[3]
for (a in seq_len(ncol(data) - 1)) for (b in (a + 1):ncol(data)) {
  keep <- complete.cases(data[[a]], data[[b]])
  x <- data[[a]][keep]; y <- data[[b]][keep]
  if (sum(keep) < 3) { cat(a - 1, b - 1, sum(keep), "NA NA NA NA\n"); next }
  test <- suppressWarnings(if (method == "spearman") cor.test(x, y, method = method, exact = FALSE)
                           else cor.test(x, y, method = method, conf.level = level))
  interval <- if (is.null(test$conf.int)) c(NA, NA) else test$conf.int
  cat(a - 1, b - 1, sum(keep), sprintf("%.17g", c(test$estimate, test$p.value, interval)), "\n")
}
"""

# Each line of the file: p-values (NA for none); printed: holm, then BH.
ADJUSTMENTS = r"""
for (line in readLines(commandArgs(trailingOnly = TRUE)[1])) {
  p <- as.numeric(strsplit(line, " ")[[1]])
  cat(sprintf("%.17g", p.adjust(p, "holm")), "\n")
  cat(sprintf("%.17g", p.adjust(p, "BH")), "\n")
}
"""


@unittest.skipIf(pandas is None, "pandas is not installed")
class CorrTest(unittest.TestCase):
    def test_the_tables_are_the_matrix_paths_values_and_the_counts_of_complete_pairs(self):
        data = frame()
        for method in ("pearson", "spearman", "kendall"):
            if method == "kendall" and "p_value" not in duostat.OUTPUTS["kendall"]:
                continue
            with self.subTest(method):
                test = duostat.corr_test(data, method)
                p_name = "p_value" if method == "kendall" else "significance"
                self.assertEqual(test.method, method)
                self.assertEqual(bits(test.r.to_numpy().ravel()), bits(duostat.corr(data, method).to_numpy().ravel()))
                self.assertEqual(bits(test.p.to_numpy().ravel()),
                                 bits(duostat.corr(data, method, p_name).to_numpy().ravel()))
                present = data.notna().astype(int)
                self.assertTrue(test.n.equals(present.T @ present))
                self.assertTrue(test.p_holm.index.equals(data.columns) and test.p_bh.columns.equals(data.columns))
                self.assertEqual(test.ci_low is None, method != "pearson")
        # An array gives arrays.
        plain = duostat.corr_test(data.to_numpy(), "spearman")
        self.assertIsInstance(plain.p_bh, numpy.ndarray)
        self.assertEqual(bits(plain.p_bh.ravel()), bits(duostat.corr_test(data, "spearman").p_bh.to_numpy().ravel()))

    @unittest.skipIf(RSCRIPT is None, "R is not installed")
    def test_each_pair_as_cor_test_gives_it(self):
        data = frame()
        methods = ["pearson", "spearman"] + (["kendall"] if "p_value" in duostat.OUTPUTS["kendall"] else [])
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "data.csv")
            data.to_csv(path, index=False, na_rep="NA", float_format="%.17g")
            for method in methods:
                for level in ((0.95, 0.8) if method == "pearson" else (0.95,)):
                    test = duostat.corr_test(data, method, confidence_level=level)
                    for a, b, n, estimate, p, low, high in run_r(PAIR_TESTS, path, repr(level), method):
                        a, b = int(a), int(b)
                        with self.subTest(method=method, level=level, a=a, b=b):
                            self.assertEqual(test.n.iat[a, b], int(n))
                            if int(n) < 3:
                                self.assertTrue(numpy.isnan(test.r.iat[a, b]))
                                continue
                            self.assertAlmostEqual(test.r.iat[a, b], number(estimate), delta=1e-13)
                            self.assertLess(abs(test.p.iat[a, b] / number(p) - 1.0), 1e-9)
                            if method == "pearson":
                                expected = [number(low), number(high)]
                                if int(n) < 4:
                                    expected = [NAN, NAN]
                                numpy.testing.assert_allclose([test.ci_low.iat[a, b], test.ci_high.iat[a, b]],
                                                              expected, rtol=1e-13, atol=1e-15)

    @unittest.skipIf(RSCRIPT is None, "R is not installed")
    def test_adjusted_p_values_are_p_adjusts(self):
        data = frame()
        upper = numpy.triu_indices(data.shape[1], 1)
        vectors = [duostat.corr_test(data, method).p.to_numpy()[upper] for method in ("pearson", "spearman")]
        vectors += [
            numpy.array([0.01, NAN, 0.02, 0.5, 0.02, 0.04]),  # a missing p-value and a tie
            numpy.array([0.3, 0.3, 0.3, 0.3]),  # all tied
            numpy.array([0.9, 0.0, 1.0, 0.25, 0.6, 0.0125, 0.7]),  # the cap at 1, and 0
            numpy.array([4.9e-300, 2.5e-310, 0.049, 1e-17, 0.051]),  # tiny and subnormal
            numpy.array([NAN, 0.2]),
        ]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "p.txt")
            with open(path, "w") as stream:
                for vector in vectors:
                    stream.write(" ".join("NA" if numpy.isnan(v) else repr(float(v)) for v in vector) + "\n")
            lines = run_r(ADJUSTMENTS, path)
        from duostat import _corr_test
        for number_, vector in enumerate(vectors):
            with self.subTest(vector=vector.tolist()):
                self.assertEqual(bits(_corr_test.holm(vector)), bits([number(v) for v in lines[2 * number_]]))
                self.assertEqual(bits(_corr_test.benjamini_hochberg(vector)),
                                 bits([number(v) for v in lines[2 * number_ + 1]]))
        # The matrices carry the adjustment of the distinct pairs, symmetric, p's diagonal.
        test = duostat.corr_test(data)
        for adjusted, adjust in ((test.p_holm, _corr_test.holm), (test.p_bh, _corr_test.benjamini_hochberg)):
            values = adjusted.to_numpy()
            self.assertEqual(bits(values[upper]), bits(adjust(test.p.to_numpy()[upper])))
            self.assertEqual(bits(values.T.ravel()), bits(values.ravel()))
            self.assertEqual(bits(numpy.diag(values)), bits(numpy.diag(test.p.to_numpy())))

    def test_errors(self):
        data = frame()
        cases = [
            ({"confidence_level": 1.0}, ValueError, r"confidence_level must be between 0 and 1, not 1.0"),
            ({"confidence_level": 0}, ValueError, r"confidence_level must be between 0 and 1, not 0"),
            ({"confidence_level": True}, TypeError, r"confidence_level must be a number"),
            ({"method": "tau"}, ValueError, r"unknown method 'tau'"),
            ({"missing": "pairwise"}, ValueError, r"unknown missing-value policy 'pairwise'"),
            ({"min_periods": -1}, ValueError, r"min_periods must be 0 or more"),
        ]
        for keywords, error, message in cases:
            with self.subTest(keywords=keywords):
                with self.assertRaisesRegex(error, message):
                    duostat.corr_test(data, **keywords)


if __name__ == "__main__":
    unittest.main()
