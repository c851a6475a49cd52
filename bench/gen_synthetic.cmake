# The synthetic data generator. The benchmarks time the program on its data, and the
# package-data test checks that data as it checks the shipped files, so the tests
# build it too (the asan preset builds no benchmarks).
if(NOT TARGET gen_synthetic)
    add_executable(gen_synthetic ${CMAKE_CURRENT_LIST_DIR}/gen_synthetic.cpp)
    target_link_libraries(gen_synthetic PRIVATE tw_settings Qt6::Core ZLIB::ZLIB)
    target_compile_definitions(gen_synthetic PRIVATE
        TW_CONF_TEMPLATE="${CMAKE_SOURCE_DIR}/resources/tarnwick.conf.proto")
    set_target_properties(gen_synthetic PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
