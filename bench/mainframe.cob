      * The peer of the benchmark: the customers' records to CSV in
      * GnuCOBOL, the copybook copied in, numbers edited, text from
      * code page 037 by INSPECT CONVERTING.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. MFCSV.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT IN-FILE ASSIGN TO IN-NAME
               ORGANIZATION IS SEQUENTIAL.
           SELECT OUT-FILE ASSIGN TO OUT-NAME
               ORGANIZATION IS LINE SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  IN-FILE RECORD CONTAINS 120 CHARACTERS.
       COPY "customers.cpy".
       FD  OUT-FILE.
       01  OUT-LINE                PIC X(200).
       WORKING-STORAGE SECTION.
       01  IN-NAME                 PIC X(256).
       01  OUT-NAME                PIC X(256).
       01  AT-END                  PIC X VALUE 'N'.
       01  ED-ID                   PIC Z(7)9.
       01  ED-BAL                  PIC -(8)9.99.
       01  ED-AMT                  PIC -(9)9.99.
       01  ED-CNT                  PIC -(9)9.
       01  ED-RATE                 PIC -(3)9.9(4).
       01  ED-BRANCH               PIC Z(3)9.
       01  PTR                     PIC 9(4) COMP.
      * Letters, digits, a blank, a point and a hyphen of code page 037,
      * and the same in ASCII.
       01  EBC.
           05 FILLER PIC X(8) VALUE X"C1C2C3C4C5C6C7C8".
           05 FILLER PIC X(8) VALUE X"C9D1D2D3D4D5D6D7".
           05 FILLER PIC X(8) VALUE X"D8D9E2E3E4E5E6E7".
           05 FILLER PIC X(8) VALUE X"E8E9F0F1F2F3F4F5".
           05 FILLER PIC X(8) VALUE X"F6F7F8F9404B6081".
           05 FILLER PIC X(8) VALUE X"8283848586878889".
           05 FILLER PIC X(8) VALUE X"9192939495969798".
           05 FILLER PIC X(8) VALUE X"99A2A3A4A5A6A7A8".
           05 FILLER PIC X(1) VALUE X"A9".
       01  ASC.
           05 FILLER PIC X(8) VALUE "ABCDEFGH".
           05 FILLER PIC X(8) VALUE "IJKLMNOP".
           05 FILLER PIC X(8) VALUE "QRSTUVWX".
           05 FILLER PIC X(8) VALUE "YZ012345".
           05 FILLER PIC X(8) VALUE "6789 .-a".
           05 FILLER PIC X(8) VALUE "bcdefghi".
           05 FILLER PIC X(8) VALUE "jklmnopq".
           05 FILLER PIC X(8) VALUE "rstuvwxy".
           05 FILLER PIC X(1) VALUE "z".
      * Zoned digits, with their sign on the zone, and in ASCII.
       01  ZEBC.
           05 FILLER PIC X(10) VALUE X"F0F1F2F3F4F5F6F7F8F9".
           05 FILLER PIC X(10) VALUE X"C0C1C2C3C4C5C6C7C8C9".
           05 FILLER PIC X(10) VALUE X"D0D1D2D3D4D5D6D7D8D9".
       01  ZASC.
           05 FILLER PIC X(10) VALUE "0123456789".
           05 FILLER PIC X(10) VALUE "{ABCDEFGHI".
           05 FILLER PIC X(10) VALUE "}JKLMNOPQR".
       PROCEDURE DIVISION.
           ACCEPT IN-NAME FROM ARGUMENT-VALUE
           ACCEPT OUT-NAME FROM ARGUMENT-VALUE
           OPEN INPUT IN-FILE OUTPUT OUT-FILE
           MOVE SPACES TO OUT-LINE
           STRING "CUST-ID,CUST-NAME,BALANCE,AMOUNT,TXN-COUNT,"
               "CITY,RATE,OPENED,BRANCH,STATUS-CODE"
               DELIMITED BY SIZE INTO OUT-LINE
           WRITE OUT-LINE
           PERFORM UNTIL AT-END = 'Y'
               READ IN-FILE
                   AT END MOVE 'Y' TO AT-END
                   NOT AT END PERFORM ONE-RECORD
               END-READ
           END-PERFORM
           CLOSE IN-FILE OUT-FILE
           STOP RUN.
       ONE-RECORD.
           INSPECT CUST-NAME CONVERTING EBC TO ASC
           INSPECT CITY CONVERTING EBC TO ASC
           INSPECT STATUS-CODE CONVERTING EBC TO ASC
      * Zoned digits too, their sign as -fsign=EBCDIC reads it in ASCII.
           INSPECT CUST-ID CONVERTING ZEBC TO ZASC
           INSPECT BALANCE CONVERTING ZEBC TO ZASC
           INSPECT OPENED CONVERTING ZEBC TO ZASC
           MOVE CUST-ID TO ED-ID
           MOVE BALANCE TO ED-BAL
           MOVE AMOUNT TO ED-AMT
           MOVE TXN-COUNT TO ED-CNT
           MOVE RATE TO ED-RATE
           MOVE BRANCH TO ED-BRANCH
           MOVE SPACES TO OUT-LINE
           MOVE 1 TO PTR
           STRING FUNCTION TRIM(ED-ID) "," CUST-NAME ","
               FUNCTION TRIM(ED-BAL) "," FUNCTION TRIM(ED-AMT) ","
               FUNCTION TRIM(ED-CNT) "," CITY ","
               FUNCTION TRIM(ED-RATE) "," OPENED ","
               FUNCTION TRIM(ED-BRANCH) "," STATUS-CODE
               DELIMITED BY SIZE INTO OUT-LINE WITH POINTER PTR
           WRITE OUT-LINE.
