// qor, the admin tool: reads and writes the family's files from scripts.
#include "admin/Commands.h"

int main(int argc, char** argv) { return qor::admin::Main(argc, argv); }
