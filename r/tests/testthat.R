library(testthat)
library(duostat)

# Two threads at most under R CMD check, as CRAN asks of a package's checks;
# the tests of the default threads set and unset the option themselves.
options(duostat.threads = 2)
test_check("duostat")
