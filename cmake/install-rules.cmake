include(GNUInstallDirs)

install(TARGETS quillmark RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# TYPE MAN would put the page straight into share/man, where man does not look for section 1.
install(FILES doc/quillmark.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
