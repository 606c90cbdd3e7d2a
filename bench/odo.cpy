      * Order record of a varying length: 1 to 6 order lines, the count
      * in the record, behind a record descriptor word; code page 037.
       01  ORDER-RECORD.
           05  ORDER-ID            PIC 9(8).
           05  CUST-NAME           PIC X(30).
           05  LINE-COUNT          PIC 9(2).
           05  ORDER-LINE          OCCURS 1 TO 6 TIMES
                                   DEPENDING ON LINE-COUNT.
               10  ITEM-CODE       PIC X(6).
               10  QTY             PIC S9(5)      COMP-3.
               10  PRICE           PIC S9(7)V99   COMP-3.
           05  CITY                PIC X(20).
           05  STATUS-CODE         PIC X(2).
