# The tests run the simulated phone's programs.
add_dependencies(${target} phone-sim)
