<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutArtwork</name>
    <message>
        <source>내 컴퓨터의 폴더를 나누는 작은 FTP 서버</source>
        <translation>A small FTP server that shares the folders of your computer</translation>
    </message>
</context>
<context>
    <name>AdvancedSections</name>
    <message>
        <source>수동 모드(PASV)와 공유기(NAT)</source>
        <translation>Passive mode (PASV) and router (NAT)</translation>
    </message>
    <message>
        <source>수동 모드 포트 범위 지정(&amp;R)</source>
        <translation>Passive port &amp;range</translation>
    </message>
    <message>
        <source>비워 두면 이 컴퓨터의 주소</source>
        <translation>Empty: this computer&apos;s address</translation>
    </message>
    <message>
        <source>내부망·이 컴퓨터의 클라이언트에는 내부 주소 알림(&amp;L)</source>
        <translation>&amp;Local network and this computer get the local address</translation>
    </message>
    <message>
        <source>외부 주소(IPv4 또는 호스트 이름)(&amp;E)</source>
        <translation>&amp;External address (IPv4 or host name)</translation>
    </message>
    <message>
        <source>수동 모드 포트 범위의 시작 포트가 끝 포트보다 큽니다.</source>
        <translation>The first port of the passive port range is greater than the last.</translation>
    </message>
    <message>
        <source>외부 주소에는 공백을 쓸 수 없습니다.</source>
        <translation>The external address cannot contain spaces.</translation>
    </message>
    <message>
        <source>접속 제한</source>
        <translation>Connection limits</translation>
    </message>
    <message>
        <source>없음</source>
        <translation>None</translation>
    </message>
    <message>
        <source>차단 안 함</source>
        <translation>No ban</translation>
    </message>
    <message>
        <source> 초</source>
        <translation> s</translation>
    </message>
    <message>
        <source> 회</source>
        <translation> times</translation>
    </message>
    <message>
        <source> 분</source>
        <translation> min</translation>
    </message>
    <message>
        <source>명령 없이 기다릴 시간(&amp;I)</source>
        <translation>&amp;Idle time without a command</translation>
    </message>
    <message>
        <source>로그인까지 기다릴 시간(&amp;G)</source>
        <translation>Time to lo&amp;g in</translation>
    </message>
    <message>
        <source>전송이 멈춘 채 기다릴 시간(&amp;W)</source>
        <translation>Time to &amp;wait for a stalled transfer</translation>
    </message>
    <message>
        <source>한 주소의 최대 동시 접속(&amp;M)</source>
        <translation>&amp;Maximum connections per address</translation>
    </message>
    <message>
        <source>비밀번호를 이만큼 틀리면 차단(&amp;B)</source>
        <translation>&amp;Ban after this many wrong passwords</translation>
    </message>
    <message>
        <source>차단 시간(&amp;T)</source>
        <translation>Ban &amp;time</translation>
    </message>
    <message>
        <source>IPv6 접속도 받기 (다음 서버 시작부터)(&amp;6)</source>
        <translation>Accept IPv&amp;6 connections too (from the next server start)</translation>
    </message>
    <message>
        <source>동시 다운로드</source>
        <translation>Simultaneous downloads</translation>
    </message>
    <message>
        <source>같은 파일을 여러 클라이언트가 동시에 내려받기 허용(&amp;D)</source>
        <translation>Let several clients &amp;download the same file at once</translation>
    </message>
    <message>
        <source>네트워크 알림</source>
        <translation>Network announcement</translation>
    </message>
    <message>
        <source>네트워크에 서버 알리기 (DNS-SD)(&amp;A)</source>
        <translation>&amp;Announce the server on the network (DNS-SD)</translation>
    </message>
</context>
<context>
    <name>AdvancedTlsSection</name>
    <message>
        <source>사용 안 함</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>명시적 TLS (클라이언트가 요청할 때)</source>
        <translation>Explicit TLS (when the client asks)</translation>
    </message>
    <message>
        <source>TLS 필수 (로그인 전부터 모든 전송)</source>
        <translation>TLS required (everything, from before the login)</translation>
    </message>
    <message>
        <source>인증서 파일(PEM)을 선택하세요.</source>
        <translation>Choose the certificate file (PEM).</translation>
    </message>
    <message>
        <source>개인 키 파일(PEM)을 선택하세요.</source>
        <translation>Choose the private key file (PEM).</translation>
    </message>
    <message>
        <source>PEM 파일 (*.pem *.crt *.cer *.key);;모든 파일 (*)</source>
        <translation>PEM files (*.pem *.crt *.cer *.key);;All files (*)</translation>
    </message>
    <message>
        <source>개인 키 파일만 지정할 수는 없습니다.
인증서 파일도 지정하거나 개인 키 파일을 비워 두세요.</source>
        <translation>A private key file alone is not enough.
Give the certificate file too, or leave the private key file empty.</translation>
    </message>
    <message>
        <source>인증서 파일을 찾을 수 없습니다.
%1</source>
        <translation>The certificate file was not found.
%1</translation>
    </message>
    <message>
        <source>개인 키 파일을 찾을 수 없습니다.
%1</source>
        <translation>The private key file was not found.
%1</translation>
    </message>
    <message>
        <source>개인 키가 암호로 보호되어 있습니다.
암호를 푼 개인 키 파일을 지정하세요.
%1</source>
        <translation>The private key is protected by a pass phrase.
Give a private key file without one.
%1</translation>
    </message>
    <message>
        <source>인증서와 개인 키를 쓸 수 없습니다.
PEM 형식인지, 개인 키가 인증서와 짝이 맞는지 확인하세요.
(%1)</source>
        <translation>The certificate and private key cannot be used.
Check that they are PEM files and that the key belongs to the certificate.
(%1)</translation>
    </message>
    <message>
        <source>인증서 파일에서 인증서와 개인 키를 읽지 못했습니다.
개인 키가 따로 있으면 개인 키 파일을 지정하세요.
(%1)</source>
        <translation>The certificate and private key could not be read from the certificate file.
If the private key is in a file of its own, give that file.
(%1)</translation>
    </message>
    <message>
        <source>FTPS (TLS 암호화)</source>
        <translation>FTPS (TLS encryption)</translation>
    </message>
    <message>
        <source>비워 두면 자체 서명 인증서를 만들어 씀</source>
        <translation>Empty: a self-signed certificate is made and used</translation>
    </message>
    <message>
        <source>비워 두면 인증서 파일에서 읽음</source>
        <translation>Empty: read from the certificate file</translation>
    </message>
    <message>
        <source>찾아보기...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>TLS 필수여도 익명 사용자는 암호화 없이 접속 허용(&amp;N)</source>
        <translation>Let a&amp;nonymous users connect without encryption even when TLS is required</translation>
    </message>
    <message>
        <source>TLS가 켜진 뒤에 표시됩니다</source>
        <translation>Shown once TLS is on</translation>
    </message>
    <message>
        <source>TLS 사용(&amp;S)</source>
        <translation>TLS u&amp;se</translation>
    </message>
    <message>
        <source>인증서 파일(&amp;C)</source>
        <translation>&amp;Certificate file</translation>
    </message>
    <message>
        <source>개인 키 파일(&amp;K)</source>
        <translation>Private &amp;key file</translation>
    </message>
    <message>
        <source>인증서 SHA-256 지문</source>
        <translation>Certificate SHA-256 fingerprint</translation>
    </message>
</context>
<context>
    <name>FirstStartNotice</name>
    <message>
        <source>처음 시작하여 계정의 비밀번호를 새로 만들었습니다.

사용자 이름: %1
비밀번호: %2

비밀번호는 저장되었고, 설정(F4)에서 확인하거나 바꿀 수 있습니다.</source>
        <translation>This is the first start, so a new password was made for the account.

User name: %1
Password: %2

The password is saved; you can see or change it in Preferences (F4).</translation>
    </message>
</context>
<context>
    <name>TClosePolicy</name>
    <message>
        <source>접속한 사용자가 %1명 있습니다.
끝내면 서버가 중지되어 이들의 접속과 전송이 끊어집니다.

서버를 중지하고 끝내시겠습니까?</source>
        <translation>Users connected: %1.
Quitting stops the server and cuts off their connections and transfers.

Stop the server and quit?</translation>
    </message>
</context>
<context>
    <name>TServerNotices</name>
    <message>
        <source>서버를 시작하지 못했습니다. 다른 프로그램이 이미 포트 %1에서 연결을 받고 있습니다. 그 프로그램을 끝내거나 설정에서 다른 포트를 고르세요.</source>
        <translation>The server could not start. Another program already accepts connections on port %1. Quit that program or choose another port in Preferences.</translation>
    </message>
    <message>
        <source>서버를 시작하지 못했습니다. 1024보다 작은 포트는 허락을 받은 프로그램만 열 수 있습니다. %1설정한 포트(%2)를 쓰려면 터미널에서 아래 명령을 실행한 뒤 프로그램을 다시 실행하세요. Debian 패키지로 설치했다면 이미 허락되어 있습니다.</source>
        <translation>The server could not start. Only programs that are allowed to can open ports below 1024. %1To use the configured port (%2), run the command below in a terminal and start the program again. Installed from the Debian package, it is already allowed.</translation>
    </message>
    <message>
        <source>단추를 누르면 포트 %1에서 바로 시작합니다. </source>
        <translation>The button starts it on port %1 right away. </translation>
    </message>
    <message>
        <source>서버를 시작하지 못했습니다. 이 컴퓨터의 보안 설정이 포트 %1에서 연결을 받는 것을 막고 있습니다. 설정에서 다른 포트를 고르세요.</source>
        <translation>The server could not start. This computer&apos;s security settings keep it from accepting connections on port %1. Choose another port in Preferences.</translation>
    </message>
    <message>
        <source>서버를 시작하지 못했습니다. 이 컴퓨터에서 쓸 수 없는 주소입니다. IPv6가 없는 컴퓨터라면 고급 설정에서 IPv6를 끄세요.</source>
        <translation>The server could not start. The address cannot be used on this computer. If this computer has no IPv6, switch IPv6 off in Advanced Settings.</translation>
    </message>
    <message>
        <source>서버를 시작하지 못했습니다. FTPS 인증서나 키 파일을 쓸 수 없습니다. 고급 설정에서 파일을 확인하세요.</source>
        <translation>The server could not start. The FTPS certificate or key file cannot be used. Check the files in Advanced Settings.</translation>
    </message>
    <message>
        <source>서버를 시작하지 못했습니다. 설정의 포트 번호(%1)는 쓸 수 없습니다. 0부터 65535 사이의 포트를 고르세요.</source>
        <translation>The server could not start. The configured port number (%1) cannot be used. Choose a port from 0 to 65535.</translation>
    </message>
    <message>
        <source>서버를 시작하지 못했습니다.</source>
        <translation>The server could not start.</translation>
    </message>
    <message>
        <source>포트 %1 → %2</source>
        <translation>port %1 → %2</translation>
    </message>
    <message>
        <source>자동</source>
        <translation>automatic</translation>
    </message>
    <message>
        <source>IPv6 켜기</source>
        <translation>IPv6 on</translation>
    </message>
    <message>
        <source>IPv6 끄기</source>
        <translation>IPv6 off</translation>
    </message>
    <message>
        <source>바뀐 설정(%1)은 다시 시작하면 적용됩니다. 그때까지는 포트 %2에서 받습니다.</source>
        <translation>The changed settings (%1) apply when the server restarts. Until then it accepts connections on port %2.</translation>
    </message>
    <message>
        <source>포트 %1으로 시작</source>
        <translation>Start on port %1</translation>
    </message>
    <message>
        <source>포트 %1로 시작</source>
        <translation>Start on port %1</translation>
    </message>
    <message>
        <source>지금 다시 시작</source>
        <translation>Restart now</translation>
    </message>
</context>
<context>
    <name>TTrayIcon</name>
    <message>
        <source>서버 중지됨</source>
        <translation>Server stopped</translation>
    </message>
    <message>
        <source>서버 실행 중 (포트 %1)</source>
        <translation>Server running (port %1)</translation>
    </message>
    <message>
        <source>서버 실행 중: %1</source>
        <translation>Server running: %1</translation>
    </message>
</context>
<context>
    <name>TWindowSection</name>
    <message>
        <source>창</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>트레이 아이콘 표시, 서버 실행 중에 창을 닫으면 트레이로 숨기기(&amp;Y)</source>
        <translation>Show a tra&amp;y icon; closing the window while the server runs hides it there</translation>
    </message>
    <message>
        <source>접속한 사용자가 있으면 창을 닫기 전에 묻기(&amp;Q)</source>
        <translation>Ask before &amp;quitting while users are connected</translation>
    </message>
    <message>
        <source>창 크기와 위치 기억하기(&amp;O)</source>
        <translation>Remember the window&apos;s size and p&amp;osition</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TAboutForm</name>
    <message>
        <source>KOBIX Server는</source>
        <translation>About KOBIX Server</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TAddFolderDialog</name>
    <message>
        <source>경로 별칭을 입력해주세요.</source>
        <translation>Please enter a folder alias.</translation>
    </message>
    <message>
        <source>경로명에는 다음 문자를 사용할 수 없습니다. \ / : * ? “ &lt; &gt; |</source>
        <translation>A folder alias cannot contain these characters: \ / : * ? “ &lt; &gt; |</translation>
    </message>
    <message>
        <source>경로명을 입력해주세요.</source>
        <translation>Please enter a path.</translation>
    </message>
    <message>
        <source>경로에는 | 문자를 사용할 수 없습니다.</source>
        <translation>A path cannot contain the character |.</translation>
    </message>
    <message>
        <source>경로가 너무 깁니다. 260자 이하의 경로를 입력해주세요.</source>
        <translation>The path is too long. Please enter a path of at most 260 characters.</translation>
    </message>
    <message>
        <source>존재하지 않는 경로명입니다.</source>
        <translation>The folder does not exist.</translation>
    </message>
    <message>
        <source>폴더를 선택하세요.</source>
        <translation>Choose a folder.</translation>
    </message>
    <message>
        <source>경로추가</source>
        <translation>Add Folder</translation>
    </message>
    <message>
        <source>경로 별칭(&amp;A)</source>
        <translation>&amp;Alias</translation>
    </message>
    <message>
        <source>경로(&amp;P)</source>
        <translation>&amp;Path</translation>
    </message>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TAdvancedSettingsDialog</name>
    <message>
        <source>설정을 저장하지 못했습니다.
바뀐 설정은 프로그램을 마칠 때까지만 쓰입니다.</source>
        <translation>The settings could not be saved.
The changes are used only until the program ends.</translation>
    </message>
    <message>
        <source>고급 설정</source>
        <translation>Advanced Settings</translation>
    </message>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TConnectPanel</name>
    <message>
        <source>계정: %1</source>
        <translation>Account: %1</translation>
    </message>
    <message>
        <source>계정: anonymous (익명)</source>
        <translation>Account: anonymous</translation>
    </message>
    <message>
        <source>계정: anonymous (익명)
또는 %1</source>
        <translation>Account: anonymous
or %1</translation>
    </message>
    <message>
        <source>접속 주소</source>
        <translation>Address to connect to</translation>
    </message>
    <message>
        <source>주소 복사</source>
        <translation>Copy address</translation>
    </message>
    <message>
        <source>이 컴퓨터의 네트워크 주소를 찾지 못했습니다.</source>
        <translation>This computer&apos;s network address was not found.</translation>
    </message>
    <message>
        <source>서버가 멈춰 있습니다. 서버를 시작하면 여기에 접속 주소와 QR 코드가 나타납니다.</source>
        <translation>The server is stopped. Once it starts, the address to connect to and its QR code appear here.</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TLogListModel</name>
    <message>
        <source>아이피</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>포트</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>작업내역</source>
        <translation>Activity</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TMainForm</name>
    <message>
        <source>KOBIX 서버 홈페이지(&amp;K)</source>
        <translation>&amp;KOBIX Server home page</translation>
    </message>
    <message>
        <source>Brantix 홈페이지(&amp;W)</source>
        <translation>Brantix &amp;web site</translation>
    </message>
    <message>
        <source>자주 묻는 질문(&amp;Q)</source>
        <translation>Fre&amp;quently asked questions</translation>
    </message>
    <message>
        <source>IP : %1</source>
        <translation>IP : %1</translation>
    </message>
    <message>
        <source>서버 시작(&amp;S)</source>
        <translation>&amp;Start Server</translation>
    </message>
    <message>
        <source>서버 중지(&amp;T)</source>
        <translation>S&amp;top Server</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Quits the application</source>
        <translation>Quits the application</translation>
    </message>
    <message>
        <source>설정(&amp;P)</source>
        <translation>&amp;Preferences</translation>
    </message>
    <message>
        <source>고급 설정(&amp;A)</source>
        <translation>&amp;Advanced Settings</translation>
    </message>
    <message>
        <source>도움말(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>KOBIX 서버는...(&amp;B)</source>
        <translation>A&amp;bout KOBIX Server...</translation>
    </message>
    <message>
        <source>접속 주소와 QR 코드(&amp;C)</source>
        <translation>&amp;Connect address and QR code</translation>
    </message>
    <message>
        <source>서버(&amp;S)</source>
        <translation>&amp;Server</translation>
    </message>
    <message>
        <source>보기(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>접속 사용자 수 : %1</source>
        <translation>Connected users : %1</translation>
    </message>
    <message>
        <source>Port : %1</source>
        <translation>Port : %1</translation>
    </message>
    <message>
        <source>전송 보기(&amp;R)</source>
        <translation>T&amp;ransfers</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TManualWindow</name>
    <message>
        <source>KOBIX Server 도움말</source>
        <translation>KOBIX Server Help</translation>
    </message>
    <message>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>웹 브라우저를 열 수 없어 프로그램에 들어 있는 설명서를 보여 드립니다. 찾으시던 페이지의 주소: %1</source>
        <translation>No web browser could be opened, so here is the manual the program carries. The page you asked for: %1</translation>
    </message>
    <message>
        <source>kobix-server.html</source>
        <extracomment>The file name of the bundled manual in this language (ui/manual/).</extracomment>
        <translation>kobix-server.en.html</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TNoticeBar</name>
    <message>
        <source>복사</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>명령을 클립보드에 복사</source>
        <translation>Copy the command to the clipboard</translation>
    </message>
    <message>
        <source>닫기</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>알림 닫기</source>
        <translation>Close the notice</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TPreferenceForm</name>
    <message>
        <source>아이디, 비밀번호가 모두 입력 되어있어야 서버 실행이 가능합니다.

접속 계정을 설정해주세요.</source>
        <translation>The server can run only with both a user name and a password.

Please set up the account.</translation>
    </message>
    <message>
        <source>홈 디렉토리에 폴더를 추가하지 않았습니다.
1개 이상의 경로가 설정되어 있어야 서버 실행이 가능합니다.

디렉토리를 추가해주세요.</source>
        <translation>No folder has been added to the home directory.
The server can run only with at least one folder.

Please add a folder.</translation>
    </message>
    <message>
        <source>폴더를 삭제하시겠습니까?</source>
        <translation>Remove the folder?</translation>
    </message>
    <message>
        <source>동일한 폴더가 이미 존재합니다.</source>
        <translation>The same folder is already listed.</translation>
    </message>
    <message>
        <source>바뀐 언어는 프로그램을 다시 실행하면 적용됩니다.</source>
        <translation>The new language applies when the program is started again.</translation>
    </message>
    <message>
        <source>설정을 저장하지 못했습니다.
바뀐 설정은 프로그램을 마칠 때까지만 쓰입니다.</source>
        <translation>The settings could not be saved.
The changes are used only until the program ends.</translation>
    </message>
    <message>
        <source>설정</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>접속정보</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>서버로 사용할 IP 주소(&amp;C) </source>
        <translation>Server IP address (&amp;C) </translation>
    </message>
    <message>
        <source>내 IP 확인</source>
        <translation>My IP</translation>
    </message>
    <message>
        <source>서버 환영 메시지(&amp;S) </source>
        <translation>Welcome message (&amp;S) </translation>
    </message>
    <message>
        <source>계정 설정</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>아이디(&amp;N)</source>
        <translation>User &amp;name</translation>
    </message>
    <message>
        <source>비밀번호(&amp;P)</source>
        <translation>&amp;Password</translation>
    </message>
    <message>
        <source>비밀번호 보이기</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>아이디/비밀번호 이용</source>
        <translation>User name and password</translation>
    </message>
    <message>
        <source>아이디 없이 접속 허용</source>
        <translation>Anonymous access</translation>
    </message>
    <message>
        <source>읽기만 허용(&amp;Y)</source>
        <translation>Read onl&amp;y</translation>
    </message>
    <message>
        <source>포트(&amp;O)</source>
        <translation>P&amp;ort</translation>
    </message>
    <message>
        <source>허용인원(&amp;M)</source>
        <translation>&amp;Max users</translation>
    </message>
    <message>
        <source>디렉토리 설정</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>경로명</source>
        <translation>Alias</translation>
    </message>
    <message>
        <source>경로</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>홈 디렉토리 설정(&amp;B)</source>
        <translation>Home directory (&amp;B)</translation>
    </message>
    <message>
        <source>추가(&amp;A)</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>삭제(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>숨김파일 표시(&amp;H)</source>
        <translation>Show &amp;hidden files</translation>
    </message>
    <message>
        <source>시스템파일 표시(&amp;T)</source>
        <translation>Show sys&amp;tem files</translation>
    </message>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>취소</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>시스템 언어에 따라</source>
        <translation>System language</translation>
    </message>
    <message>
        <source>언어(&amp;L)</source>
        <translation>&amp;Language</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TThroughputGraph</name>
    <message>
        <source>최근 1분 전송 속도</source>
        <translation>Transfer rate over the last minute</translation>
    </message>
    <message>
        <source>최근 1분 전송 속도 (최고 %1)</source>
        <translation>Transfer rate over the last minute (peak %1)</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TTransferView</name>
    <message>
        <source>전송 속도 : %1</source>
        <translation>Transfer rate : %1</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TTrayIcon</name>
    <message>
        <source>창 보이기(&amp;W)</source>
        <translation>Show &amp;Window</translation>
    </message>
    <message>
        <source>서버 시작(&amp;S)</source>
        <translation>&amp;Start Server</translation>
    </message>
    <message>
        <source>서버 중지(&amp;T)</source>
        <translation>S&amp;top Server</translation>
    </message>
    <message>
        <source>끝내기(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>창을 닫았지만 서버는 계속 실행됩니다.
트레이 아이콘의 메뉴에서 창을 다시 열거나 끝낼 수 있습니다.</source>
        <translation>The window is closed, but the server keeps running.
The tray icon&apos;s menu shows the window again or quits.</translation>
    </message>
</context>
<context>
    <name>kobix::ui::TUserListModel</name>
    <message>
        <source>모두보기</source>
        <translation>All</translation>
    </message>
    <message>
        <source>아이피</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>포트</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>사용자</source>
        <translation>User</translation>
    </message>
    <message>
        <source>파일</source>
        <translation>File</translation>
    </message>
    <message>
        <source>진행</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>전송량</source>
        <translation>Transferred</translation>
    </message>
    <message>
        <source>속도</source>
        <translation>Rate</translation>
    </message>
</context>
</TS>
