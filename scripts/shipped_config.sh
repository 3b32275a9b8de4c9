# The configuration the tool ships in, sourced by scripts/run.sh (its build)
# and scripts/test.sh (CI's tree of it, with the tests): GCC, optimised
# with debug information, each target's sources compiled in batches (unity
# build) and linked with lld. One list, so that CI tests what is shipped.
shipped_tree=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
  -DORVEX_UNITY=ON -DORVEX_BENCH=OFF)
