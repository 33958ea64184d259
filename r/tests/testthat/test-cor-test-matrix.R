# cor_test_matrix against cor.test for every pair of columns and against
# p.adjust over the distinct pairs.

# Two numbers (or matrices) within `relative` of each other's size, NA where
# the other is NA.
expect_close <- function(actual, expected, relative = 1e-9, info = "") {
    expect_identical(is.na(actual), is.na(expected), info = info)
    known <- !is.na(expected)
    expect_true(all(abs(actual[known] - expected[known]) <= relative * abs(expected[known])), info = info)
}

test_that("every cell is cor.test's, and the adjusted p-values are p.adjust's", {
    frames <- list(swiss = swiss, airquality = airquality[, 1:4], untied = {
        set.seed(6)
        base <- stats::rnorm(30)
        data.frame(a = base, b = base + stats::rnorm(30), c = stats::rnorm(30))
    })
    for (name in names(frames)) {
        frame <- frames[[name]]
        for (method in c("pearson", "kendall", "spearman")) {
            info <- paste(name, method)
            tests <- cor_test_matrix(frame, method)
            expect_identical(tests$r, cor_matrix(frame, method = method, use = "pairwise"), info = info)
            columns <- ncol(frame)
            pairs <- which(upper.tri(diag(columns)), arr.ind = TRUE)
            theirs <- lapply(seq_len(nrow(pairs)), function(k) {
                a <- frame[[pairs[k, 1]]]
                b <- frame[[pairs[k, 2]]]
                # The matrix's Spearman p-value is Student's t's.
                suppressWarnings(cor.test(a, b, method = method, exact = if (method == "spearman") FALSE))
            })
            p <- vapply(theirs, function(test) test$p.value, numeric(1))
            for (k in seq_len(nrow(pairs))) {
                a <- pairs[k, 1]
                b <- pairs[k, 2]
                where <- paste(info, names(frame)[a], names(frame)[b])
                expect_identical(tests$n[a, b], sum(stats::complete.cases(frame[[a]], frame[[b]])), info = where)
                expect_identical(tests$n[b, a], tests$n[a, b], info = where)
                expect_close(tests$p[a, b], p[k], info = where)
                expect_close(tests$p_holm[a, b], stats::p.adjust(p, "holm")[k], info = where)
                expect_close(tests$p_bh[b, a], stats::p.adjust(p, "BH")[k], info = where)
                if (method == "pearson") {
                    expect_close(c(tests$lower[a, b], tests$upper[b, a]), as.vector(theirs[[k]]$conf.int),
                                 info = where)
                }
            }
            expect_identical(unname(diag(tests$r)), rep(1, columns), info = info)
            expect_true(all(is.na(diag(tests$p_holm))), info = info)
            expect_identical(is.null(tests$lower), method != "pearson", info = info)
        }
    }
})

test_that("a column without spread is NA with one warning, and arguments are checked", {
    m <- cbind(a = c(1, 2, 3, 4, 5, 6), b = rep(1, 6), c = c(2, 1, 4, 3, 6, 5), d = c(6, 4, 5, 1, 2, 3))
    expect_warning(tests <- cor_test_matrix(m, "kendall"), "^the standard deviation is zero$")
    expect_true(all(is.na(tests$p["b", ])) && all(is.na(tests$p_holm[, "b"])))
    # The adjustments count the defined tests only.
    defined <- tests$p[upper.tri(tests$p)]
    expect_identical(tests$p_holm[upper.tri(tests$p_holm)], stats::p.adjust(defined, "holm"))
    expect_identical(tests$p[["a", "c"]], kendall(m[, "a"], m[, "c"], output = "p_value"))
    expect_identical(cor_test_matrix(m[, -2], "s"), cor_test_matrix(m[, -2], "spearman"))
    expect_error(cor_test_matrix(m, conf.level = 1), "conf.level")
    expect_error(cor_test_matrix(letters), "numeric matrix")
})
