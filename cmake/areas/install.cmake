# cmake --install: the game program, its demo data, a desktop entry and an
# icon. The command "kvolltrenbok" starts the game from a folder of the
# player's own (tools/install/kvolltrenbok.sh.in).
include(GNUInstallDirs)

function(kt_install_targets)
  if(TARGET kvolltrenbok)
    install(TARGETS kvolltrenbok RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/kvolltrenbok")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kt_install_targets)

# The start command names the folders of the prefix given at install time.
install(CODE "
  set(KT_INSTALL_DATA \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/kvolltrenbok\")
  set(KT_INSTALL_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/kvolltrenbok/kvolltrenbok\")
  configure_file(\"${CMAKE_SOURCE_DIR}/tools/install/kvolltrenbok.sh.in\"
                 \"${CMAKE_BINARY_DIR}/install/kvolltrenbok\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/install/kvolltrenbok\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
")
foreach(folder Data Languages Music ControlLayouts Progress)
  install(DIRECTORY "${KT_DEMO_DATA_ROOT}/${folder}" DESTINATION "${CMAKE_INSTALL_DATADIR}/kvolltrenbok" OPTIONAL)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/tools/install/kvolltrenbok.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/tools/install/kvolltrenbok.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
