/*
 * Passes the process arguments unchanged to `cli_main`, which runs the command.
 */
#include "tvine/cli/cli_main.h"

int main(int argc, char** argv) {
  tv::cli::cli_main(argc, argv);
}
