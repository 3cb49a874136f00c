# The test programs' moc runs through a wrapper that passes on only the project's own include folders
# (moc-own-includes.sh.in): moc reads what a file includes only for the macros and classes it declares, and a
# test's classes need none of Qt's (their slots take no arguments), so the output is the same at about a
# tenth of the time; a test's moc read every Qt header its file includes, about two seconds a program. The
# libraries keep Qt's folders: moc registers a signal's argument of a Qt object type (a QMediaPlayer *) only
# when it has read that class. TAVO_TEST_MOC_OWN_INCLUDES=OFF runs Qt's moc as it is.
option(TAVO_TEST_MOC_OWN_INCLUDES "Run the test programs' moc with the project's own include folders only" ON)
set(TAVO_TEST_MOC "")
if(TAVO_TEST_MOC_OWN_INCLUDES AND TARGET Qt6::moc)
  get_target_property(TAVO_QT_MOC Qt6::moc IMPORTED_LOCATION)
  if(NOT TAVO_QT_MOC)
    get_target_property(TAVO_QT_MOC Qt6::moc IMPORTED_LOCATION_RELEASE)
  endif()
  find_program(TAVO_BASH bash)
  if(TAVO_QT_MOC AND TAVO_BASH)
    set(TAVO_TEST_MOC ${PROJECT_BINARY_DIR}/moc-own-includes)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/moc-own-includes.sh.in ${TAVO_TEST_MOC} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                    WORLD_EXECUTE)
  endif()
endif()
