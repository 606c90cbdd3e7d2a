examples/sample-in.txt
examples/sample-out.txt
2,4,Code
10,1,Kind
