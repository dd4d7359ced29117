# The libraries every fuzz target links: the components whose parsers of outside bytes the
# targets reach. Shared by the libFuzzer build (fuzz/CMakeLists.txt) and the seed replay that
# CTest runs (tests/fuzz_corpus), so a target builds the same way in both.
set(TARNWICK_FUZZ_LIBRARIES vorn_core vorn_transport tarnwick_core_net tarnwick_core_vorn tarnwick_core_tarn_client
    tarnwick_core_support)
