# cor_test against stats::cor.test on the same data, where the two define
# the same test, and its htest form.

fields <- c("statistic", "p.value", "estimate")

test_that("Pearson's test is cor.test's", {
    s <- related_series(25, seed = 9)
    for (alternative in c("two.sided", "less", "greater")) {
        ours <- cor_test(s$x, s$y, alternative = alternative, conf.level = 0.9)
        theirs <- cor.test(s$x, s$y, alternative = alternative, conf.level = 0.9)
        for (field in c(fields, "parameter", "conf.int", "null.value")) {
            expect_equal(ours[[field]], theirs[[field]], tolerance = 1e-9, info = paste(alternative, field))
        }
    }
    expect_identical(cor_test(s$x, s$y)$estimate, c(cor = pearson(s$x, s$y)))
    expect_identical(cor_test(s$x, s$y)$p.value, pearson(s$x, s$y, output = "significance"))
})

test_that("Spearman's test is cor.test's with the t approximation", {
    s <- related_series(30, seed = 2)
    for (alternative in c("two.sided", "greater")) {
        ours <- cor_test(s$x, s$y, method = "spearman", alternative = alternative)
        theirs <- cor.test(s$x, s$y, method = "spearman", alternative = alternative, exact = FALSE)
        for (field in fields) expect_equal(ours[[field]], theirs[[field]], tolerance = 1e-9, info = field)
    }
})

test_that("Kendall's test gives cor.test's exact and tie-corrected p-values", {
    untied <- related_series(20, seed = 4)
    ours <- cor_test(untied$x, untied$y, method = "kendall")
    theirs <- cor.test(untied$x, untied$y, method = "kendall")
    for (field in fields) expect_equal(ours[[field]], theirs[[field]], tolerance = 1e-9, info = field)
    expect_match(ours$method, "exact")

    tied <- related_series(40, levels = 5, seed = 4)
    for (alternative in c("two.sided", "less")) {
        ours <- cor_test(tied$x, tied$y, method = "kendall", alternative = alternative)
        theirs <- cor.test(tied$x, tied$y, method = "kendall", alternative = alternative, exact = FALSE,
                           continuity = FALSE)
        for (field in fields) expect_equal(ours[[field]], theirs[[field]], tolerance = 1e-6, info = field)
        expect_match(ours$method, "tie-corrected")
    }

    # Without ties the library's normal score is the same statistic; its
    # probability comes from the library's complementary error function.
    long <- related_series(60, seed = 8)
    ours <- cor_test(long$x, long$y, method = "kendall")
    theirs <- cor.test(long$x, long$y, method = "kendall", exact = FALSE)
    for (field in fields) expect_equal(ours[[field]], theirs[[field]], tolerance = 1e-6, info = field)
    expect_identical(ours$p.value, kendall(long$x, long$y, output = "significance"))
})

test_that("the exact p-value is asked for where it exists", {
    tied <- related_series(12, levels = 4)
    expect_warning(result <- cor_test(tied$x, tied$y, method = "kendall", exact = TRUE), "with ties")
    expect_match(result$method, "tie-corrected")
    untied <- related_series(12)
    expect_error(cor_test(untied$x, untied$y, method = "kendall", exact = TRUE, alternative = "less"), "two-sided")
    expect_match(cor_test(untied$x, untied$y, method = "kendall", alternative = "less")$method, "tau \\(duostat\\)")
    expect_error(cor_test(untied$x, untied$y, method = "spearman", exact = TRUE), "Kendall's tau only")
})

test_that("the result is an htest that prints like cor.test's", {
    x <- c(44.4, 45.9, 41.9, 53.3, 44.7, 44.1, 50.7, 45.2, 60.1)
    y <- c(2.6, 3.1, 2.5, 5.0, 3.6, 4.0, 5.2, 2.8, 3.8)
    result <- cor_test(x, y, method = "spearman")
    expect_s3_class(result, "htest")
    expect_named(result, c("statistic", "parameter", "p.value", "estimate", "null.value", "alternative", "method",
                           "data.name"), ignore.order = TRUE)
    printed <- capture.output(print(result))
    expect_true(any(grepl("^data:  x and y$", printed)))
    expect_true(any(grepl("^S = 48, p-value = ", printed)))
    expect_true(any(grepl("alternative hypothesis: true rho is not equal to 0", printed)))
})

test_that("incomplete pairs are left out and too few are refused", {
    x <- c(1, 2, NA, 4, 5, 6, 7)
    y <- c(2, 1, 4, 3, NaN, 5, 7)
    expect_identical(cor_test(x, y)$estimate, cor_test(x[-c(3, 5)], y[-c(3, 5)])$estimate)
    expect_error(cor_test(c(1, 2, NA), c(1, 2, 3)), "at least 3 complete pairs, not 2")
    expect_error(cor_test(1:4, 1:3), "same length")
    expect_error(cor_test(letters[1:4], 1:4), "x must be numeric")
    expect_error(cor_test(1:4, 1:4, conf.level = 2), "conf.level")
})
