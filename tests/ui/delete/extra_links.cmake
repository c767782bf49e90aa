# One delete runs end to end: the host's channel handler and camera session
# in the test process, the phone the simulator, served as a folder camera.
target_link_libraries(${target} PRIVATE host_core)
add_dependencies(${target} phone-sim)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../integration/phone_sim/sim_runner.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../integration/phone_sim)
