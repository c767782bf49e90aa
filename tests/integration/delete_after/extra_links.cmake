# The host's channel handler and camera session run in the test process;
# the phone is the simulator, served to the session as a folder camera.
target_link_libraries(${target} PRIVATE host_core)
add_dependencies(${target} phone-sim)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../phone_sim/sim_runner.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../phone_sim)
