# The distribution of Spearman's S = sum of squared rank differences under
# no association, for n pairs without ties: exact below 10 pairs, the
# Edgeworth series of Best and Roberts' algorithm AS 89 (Applied Statistics
# 24, 1975) from 10 on.

# Counts of the n! permutations of 1..n by their S (element s + 1 for
# S = s, s from 0 to n(n^2 - 1)/3), from the assignments of values to the
# first k positions: a subset of values (a bit mask) and the partial sums it
# reaches. 2^n subsets, so for small n only.
spearman_counts <- function(n) {
    most <- n * (n * n - 1) / 3
    counts <- matrix(0, 2^n, most + 1)
    counts[1, 1] <- 1
    bits <- 2^(seq_len(n) - 1)
    for (mask in seq_len(2^n - 1) - 1) {
        row <- counts[mask + 1, ]
        if (!any(row > 0)) next
        position <- sum(bitwAnd(mask, bits) > 0) + 1
        for (value in which(bitwAnd(mask, bits) == 0)) {
            step <- (position - value)^2
            target <- mask + bits[value] + 1
            reached <- seq_len(most + 1 - step)
            counts[target, reached + step] <- counts[target, reached + step] + row[reached]
        }
    }
    counts[2^n, ]
}

# The counts for each n below 10, formed once per session.
spearman_tables <- new.env(parent = emptyenv())

# P(S >= s) under no association, n pairs without ties.
spearman_upper <- function(s, n) {
    if (s <= 0) return(1)
    most <- n * (n * n - 1) / 3
    if (s > most) return(0)
    # S is always even: the next even value up has the same tail.
    s <- 2 * ceiling(s / 2)
    if (n < 10) {
        key <- as.character(n)
        if (is.null(spearman_tables[[key]])) assign(key, spearman_counts(n), envir = spearman_tables)
        counts <- spearman_tables[[key]]
        return(sum(counts[(s + 1):(most + 1)]) / sum(counts))
    }
    # The Edgeworth series: the standardized S (with the continuity
    # correction s - 1) and AS 89's coefficients of its correction terms.
    b <- 1 / n
    x <- (6 * (s - 1) * b / (n * n - 1) - 1) * sqrt(n - 1)
    y <- x * x
    u <- x * b * (0.2274 + b * (0.2531 + 0.1745 * b) +
        y * (-0.0758 + b * (0.1033 + 0.3932 * b) -
            y * b * (0.0879 + 0.0151 * b - y * (0.0072 - 0.0831 * b + y * b * (0.0131 - 4.6e-4 * y)))))
    p <- u / exp(y / 2) + stats::pnorm(x, lower.tail = FALSE)
    min(1, max(0, p))
}

# P(S <= s): by the reversal of one ranking, which maps S to
# n(n^2 - 1)/3 - S, the upper tail at the mirrored value.
spearman_lower <- function(s, n) spearman_upper(n * (n * n - 1) / 3 - s, n)
