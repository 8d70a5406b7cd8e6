# The fuzz targets: every tests/fuzz/fuzz_*.cpp (run-fuzzers.sh runs the same
# list), and the layers they link. The fuzz preset builds them with libFuzzer
# (CMakeLists.txt here); the default build replays their seeds through the
# same sources with a plain main (ReplayCorpus.cpp).
file(GLOB vek_fuzz_sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/fuzz_*.cpp)
set(VEK_FUZZ_TARGETS)
foreach(source IN LISTS vek_fuzz_sources)
  get_filename_component(name ${source} NAME_WE)
  list(APPEND VEK_FUZZ_TARGETS ${name})
endforeach()
list(SORT VEK_FUZZ_TARGETS)
set(VEK_FUZZ_LAYERS vek_frontend vek_standin vek_platform)
