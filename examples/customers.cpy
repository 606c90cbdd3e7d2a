      * Customer master record, 120 bytes, code page 037.
       01  CUSTOMER-RECORD.
           05  CUST-ID             PIC 9(8).
           05  CUST-NAME           PIC X(30).
           05  BALANCE             PIC S9(7)V99.
           05  AMOUNT              PIC S9(9)V99   COMP-3.
           05  TXN-COUNT           PIC S9(9)      COMP.
           05  CITY                PIC X(20).
           05  RATE                PIC S9(3)V9(4) COMP-3.
           05  OPENED              PIC 9(8).
           05  BRANCH              PIC 9(4)       COMP.
           05  STATUS-CODE         PIC X(2).
               88  ACTIVE          VALUE 'AC'.
           05  FILLER              PIC X(27).
