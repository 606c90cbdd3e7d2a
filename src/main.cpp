#include "quarnel/quarnel.h"

int main(int argc, char **argv) { ExitRun(RunQuarnel(argc, argv)); }
