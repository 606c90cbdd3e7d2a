      * Every kind of field a database takes: text, zoned, packed and
      * binary numbers, signed or not, with a scale or without.
       01 EVERY-RECORD.
           05 REC-NO          PIC 9(7).
           05 CUST-NAME       PIC X(20).
           05 NOTE-TEXT       PIC X(6).
           05 BALANCE         PIC S9(7)V99.
           05 QTY             PIC 9(5).
           05 RATE            PIC S9(3)V9(4) SIGN LEADING SEPARATE.
           05 PRICE           PIC 9(5)V99.
           05 AMOUNT          PIC S9(13)V99 COMP-3.
           05 TXN-COUNT       PIC 9(9) PACKED-DECIMAL.
           05 TOTAL           PIC S9(27)V9(4) COMP-3.
           05 TINY            PIC S9(4) COMP.
           05 UTINY           PIC 9(4) COMP.
           05 MID             PIC S9(9) COMP.
           05 UMID            PIC 9(9) BINARY.
           05 BIG             PIC S9(18) COMP.
           05 UBIG            PIC 9(18) COMP-4.
           05 CENTS           PIC S9(5)V99 COMP.
           05 UCENTS          PIC 9(3)V9 COMP-5.
           05 BIG-CENTS       PIC S9(16)V99 BINARY.
           05 CODE            PIC X(2) OCCURS 2.
           05 FILLER          PIC X(3).
