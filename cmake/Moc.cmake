# moc runs through a wrapper that passes on only the project's own include folders (moc-own-includes.sh.in):
# moc reads what a file includes only for the macros and the classes it declares, and what it learns from Qt's
# headers changes nothing that runs. With Qt 6 the one difference is a fallback that registers a signal's
# pointer argument (a QMediaPlayer *) when the compiler could not complete its type; the generated file includes
# the header, so a type the header's own includes declare is complete and the fallback is never asked. Reading
# every Qt header a file includes took the views library's moc about two minutes of processor time a build,
# and a test program's about two seconds; without them it takes a few seconds in all. Every other output is the
# same. TAVO_MOC_OWN_INCLUDES=OFF runs Qt's moc as it is.
option(TAVO_MOC_OWN_INCLUDES "Run moc with the project's own include folders only" ON)
set(TAVO_MOC "")
if(TAVO_MOC_OWN_INCLUDES AND TARGET Qt6::moc)
  get_target_property(TAVO_QT_MOC Qt6::moc IMPORTED_LOCATION)
  if(NOT TAVO_QT_MOC)
    get_target_property(TAVO_QT_MOC Qt6::moc IMPORTED_LOCATION_RELEASE)
  endif()
  find_program(TAVO_BASH bash)
  if(TAVO_QT_MOC AND TAVO_BASH)
    set(TAVO_MOC ${PROJECT_BINARY_DIR}/moc-own-includes)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/moc-own-includes.sh.in ${TAVO_MOC} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                    WORLD_EXECUTE)
  endif()
endif()
