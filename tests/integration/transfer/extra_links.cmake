# The tests drive the engine against the simulated phone and reuse its runner.
add_dependencies(${target} phone-sim)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../phone_sim/sim_runner.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../phone_sim)
# The probe runs as a whole process.
add_dependencies(${target} corvane-probe)
