# Sourced by web/build and bench/web-timing: how the web edition compiles
# the program's C++, so that the benchmark times the step the page runs.
#
# The native build's numeric flags: no contraction into fused multiply-adds,
# no fast math; sqrt need not set errno. SIMD128 lets the step's portable
# stages run in lanes here too.
#
# Load PRE off: with it, this Emscripten's optimiser turns loads in the
# integration and normals loops into values carried past the loop, and its
# loop vectoriser then gives up on them ("value that could not be
# identified as reduction is used outside the loop"): those loops ran one
# point at a time and the step took about 1.6 times as long. It changes
# which loads are repeated, never what is computed.
web_flags=(-std=c++17 -O3 -msimd128 -ffp-contract=off -fno-fast-math -fno-math-errno
  -mllvm -enable-load-pre=false)
