// corvane-settings: the graphical settings program.
#include "gui/settings_main.hpp"
#include "system/process_arguments.hpp"

int main() { return corvane::settings::settings_main(corvane::settings::process_arguments()); }
