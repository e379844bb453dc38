# tarmolin_head_beside(TARGET): copies the shipped icon head, data/h.dat,
# beside TARGET's executable after each build, where the program (and every
# test or tool that runs its code) looks for it.
set(TARMOLIN_HEAD_FILE ${CMAKE_CURRENT_LIST_DIR}/../data/h.dat)
cmake_path(NORMAL_PATH TARMOLIN_HEAD_FILE)
function(tarmolin_head_beside target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TARMOLIN_HEAD_FILE}
            $<TARGET_FILE_DIR:${target}>/h.dat)
endfunction()
