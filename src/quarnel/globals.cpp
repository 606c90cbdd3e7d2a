#include "quarnel/quarnel.h"

int DELIMITED, DROPLAST, SHOW_STAT;
int FRIST_FLAG, TEN_FLAG;
unsigned char *INPUT_REC, *CONTROL_REC, *OUTPUT_REC;
size_t INPUT_REC_SIZE, CONTROL_REC_SIZE;
size_t INPUT_REC_LEN;
unsigned long long OUTPUT_REC_SIZE;
size_t OUTPUT_REC_ROOM;
std::string CONTROL_FILE, INPUT_FILE, OUTPUT_FILE;
InFile *CONTROL_FILE_PTR, *INPUT_FILE_PTR;
OutFile *OUTPUT_FILE_PTR;
unsigned long long NUMBER_OF_INPUT_REC;
long long INFO_REC;
FieldEntry TABLE[TABLE_ROWS];
int TABLE_REC;
text_info Old;
long long FILE_SIZE, CURR_SPOT;
float HOLD_SPOT;
long Min, Sec;

const char TITLE_BLOCK[] = "QUARNEL 2.0\nDATE LAST REVISED: Sep 14 1993 \n";
