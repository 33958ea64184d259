# The digest program's windows (tests/host/digest.c), computed through the
# package: every line must carry the native library's bits, which the build
# wrote to digest-native.txt by running the program on the library.

# The program's xorshift generator on exact doubles: a 32-bit state as a
# double, shifts as exact multiplications and divisions, xor on 16-bit
# halves.
digest_generator <- function() {
    state <- 2463534242
    xor32 <- function(a, b) {
        bitwXor(a %/% 65536, b %/% 65536) * 65536 + bitwXor(a %% 65536, b %% 65536)
    }
    function() {
        state <<- xor32(state, (state * 8192) %% 4294967296)
        state <<- xor32(state, state %/% 131072)
        state <<- xor32(state, (state * 32) %% 4294967296)
        state
    }
}

# The program's Fill: values formed by one correctly rounded operation on
# small integers, the same in R as in C.
digest_fill <- function(generate, count, kind) {
    values <- numeric(count)
    for (i in seq_len(count)) {
        values[i] <- switch(kind + 1,
            ((generate() %% 20001) - 10000) / 7,
            generate() %% 5,
            (i - 1) / 3 + (generate() %% 3) / 1e3,
            ((generate() %% 2001) - 1000) * 1e-300)
    }
    values
}

bits_of <- function(value) paste(as.character(writeBin(value, raw(), size = 8, endian = "big")), collapse = "")

test_that("every digest window has the native library's bits", {
    path <- test_path("digest-native.txt")
    skip_if_not(file.exists(path), "the package was built without the native digest")
    expected <- readLines(path)
    # C's NAN, a positive quiet NaN (R's own NaN has the sign bit set).
    c_nan <- readBin(as.raw(c(0, 0, 0, 0, 0, 0, 0xf8, 0x7f)), "double", endian = "little")
    measures <- list(Kendall = kendall, Pearson = pearson, Spearman = spearman)
    last_outputs <- c(Kendall = 3, Pearson = 2, Spearman = 5)
    sizes <- c(6, 7, 10, 33, 100, 257, 1000, 4096)
    generate <- digest_generator()
    lines <- character(length(expected))
    used <- 0
    for (name in names(measures)) {
        for (s in seq_along(sizes)) {
            for (kind in 0:3) {
                n <- sizes[s]
                x <- digest_fill(generate, n, kind)
                y <- digest_fill(generate, n, (kind + s - 1) %% 4)
                if (s == 4 && kind == 1) x[6] <- c_nan
                if (s == 5 && kind == 2) y[10] <- Inf
                if (s == 8 && kind == 0) y[4001] <- c_nan
                for (flags in 0:3) {
                    for (shift in c(0, 2)) {
                        for (output in 0:last_outputs[[name]]) {
                            value <- measures[[name]](x, y, period = n, shift = shift,
                                                      x_forward = bitwAnd(flags, 1) != 0,
                                                      y_forward = bitwAnd(flags, 2) != 0,
                                                      output = output, missing = "library", rules = "library")
                            used <- used + 1
                            lines[used] <- sprintf("%s n=%d kind=%d flags=%d shift=%d output=%d %s", name, n,
                                                   kind, flags, shift, output, bits_of(value))
                        }
                    }
                }
            }
        }
    }
    expect_equal(used, length(expected))
    differing <- which(lines != expected)
    expect(length(differing) == 0,
           sprintf("%d of %d lines differ from the native library's, first:\n  native:  %s\n  package: %s",
                   length(differing), length(expected), expected[differing[1]], lines[differing[1]]))
})
