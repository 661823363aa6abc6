# The platform back ends of the core's system services: the clipboard (X11)
# and the file dialogs (zenity or kdialog).
find_package(X11 REQUIRED)
ziru_library(ziru_core_platform
  SOURCES
    platform/ClipboardX11.cpp
    platform/DialogsLinux.cpp
  LIBS ziru_runtime X11::xcb Threads::Threads
)
