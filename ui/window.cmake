# The main window, its charts and its message boxes: the Qt side of ui/.
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Svg)
find_package(QCustomPlotQt6 REQUIRED)

add_library(ui_window STATIC
  Unit1.cpp Unit1.h Unit1.ui
  app_title.cpp app_title.h
  chart_series.cpp chart_series.h
  chart_view.cpp chart_view.h
  chart_export.cpp chart_export.h
  file_dialogs.cpp file_dialogs.h
  number_text.h
  measured_overlay.cpp measured_overlay.h
  analysis_window.cpp analysis_window.h
  message_box.cpp message_box.h
)
set_target_properties(ui_window PROPERTIES AUTOMOC ON AUTOUIC ON)
target_link_libraries(ui_window PUBLIC ui_command analysis Qt6::Widgets Qt6::Svg QCustomPlotQt6::QCustomPlotQt6)
# Unit1.h includes the header that uic makes from Unit1.ui.
target_include_directories(ui_window PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/ui_window_autogen/include)
