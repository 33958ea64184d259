library(testthat)
library(duostat)

test_check("duostat")
