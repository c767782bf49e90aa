# The password load runs the simulated phone's tools; the sim helpers come
# from the simulator's own tests.
add_dependencies(${target} phone-sim)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../integration/phone_sim/sim_runner.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../integration/phone_sim)
