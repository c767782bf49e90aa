# The real program runs as a whole process, on the simulated phone's tools,
# on an X server of the test's own driven through XTEST (plain libxcb).
add_dependencies(${target} corvane phone-sim)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../phone_sim/sim_runner.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../phone_sim)
find_library(CORVANE_XCB_LIBRARY xcb REQUIRED)
target_link_libraries(${target} PRIVATE ${CORVANE_XCB_LIBRARY})
