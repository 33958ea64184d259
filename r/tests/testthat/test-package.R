# The package's metadata as R's tools read it.

test_that("citation() gives the package's year without a warning", {
    expect_warning(entry <- utils::citation("duostat"), NA)
    date <- utils::packageDescription("duostat")$Date
    expect_match(date, "^[0-9]{4}-[0-9]{2}-[0-9]{2}$")
    expect_identical(entry$year, substr(date, 1, 4))
})
