// The library's bits need IEEE arithmetic in every C++ source of the
// package: a build with -ffast-math (from ~/.R/Makevars, say) stops here
// rather than give other values. (The C sources check it in calls.c.)
#ifdef __FAST_MATH__
#error "the library's bits need IEEE arithmetic: do not compile the package with -ffast-math"
#endif
