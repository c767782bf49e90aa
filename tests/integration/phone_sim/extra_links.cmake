# The tests run the simulator program itself and read its databases.
add_dependencies(${target} phone-sim)
target_link_libraries(${target} PRIVATE SQLite::SQLite3)
