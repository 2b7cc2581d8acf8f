quillmere_gui_test(test_main_window ${CMAKE_CURRENT_LIST_DIR}/test_main_window.cpp)
quillmere_gui_test(test_settings_files ${CMAKE_CURRENT_LIST_DIR}/test_settings_files.cpp)
quillmere_gui_test(test_overlay ${CMAKE_CURRENT_LIST_DIR}/test_overlay.cpp)
quillmere_gui_test(test_overlay_surface ${CMAKE_CURRENT_LIST_DIR}/test_overlay_surface.cpp)
quillmere_gui_test(test_text_box ${CMAKE_CURRENT_LIST_DIR}/test_text_box.cpp)
quillmere_gui_test(test_long_paragraphs ${CMAKE_CURRENT_LIST_DIR}/test_long_paragraphs.cpp)
# Numbers under a locale that writes a decimal comma.
quillmere_gui_test(test_locale ${CMAKE_CURRENT_LIST_DIR}/test_locale.cpp)
set_tests_properties(test_locale PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=de_DE.UTF-8")
quillmere_gui_test(test_backend_choice ${CMAKE_CURRENT_LIST_DIR}/test_backend_choice.cpp)
# The composition root's start-up helpers, on their own.
quillmere_gui_test(test_start_up ${CMAKE_CURRENT_LIST_DIR}/test_start_up.cpp
                   ${PROJECT_SOURCE_DIR}/src/app/first_frame.cpp ${PROJECT_SOURCE_DIR}/src/app/lazy_services.cpp)
target_compile_definitions(test_start_up PRIVATE QUILLMERE_MODULE_DIR="../lib/quillmere")
quillmere_gui_test(test_run_options ${CMAKE_CURRENT_LIST_DIR}/test_run_options.cpp)
quillmere_gui_test(test_read_back_option ${CMAKE_CURRENT_LIST_DIR}/test_read_back_option.cpp)
quillmere_gui_test(test_bus_answer ${CMAKE_CURRENT_LIST_DIR}/test_bus_answer.cpp)
