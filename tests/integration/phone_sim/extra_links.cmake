# The tests run the simulator program itself.
add_dependencies(${target} phone-sim)
