/*
 * Runs RunQuarnel on the arguments and hands its result to ExitRun.
 */
#include "quarnel/quarnel.h"

int main(int argc, char **argv) { qrn::ExitRun(qrn::RunQuarnel(argc, argv)); }
