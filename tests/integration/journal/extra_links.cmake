# The kill test runs the probe against the simulated phone as whole processes.
add_dependencies(${target} phone-sim corvane-probe)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../phone_sim/sim_runner.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../phone_sim)
